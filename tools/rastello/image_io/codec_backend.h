// The formats the platform's libraries decode and encode: PNG, JPEG and TIFF.
// On Linux these are libpng, libjpeg-turbo and libtiff (png_file.cpp,
// jpeg_file.cpp, tiff_file.cpp, joined in codec_backend_libs.cpp); another
// platform supplies its own implementation of these two functions.
#pragma once

#include <cstdint>
#include <vector>

#include "image_io/codecs.h"

namespace rastello {

// `format` is one of kPng, kJpeg, kTiff; the file's content has been recognised
// as that format already.
Dib BackendDecode(ImageFormat format, const std::vector<uint8_t>& file);
std::vector<uint8_t> BackendEncode(const DibView& dib, ImageFormat format, const CodecOptions& options);

}  // namespace rastello
