// The Linux backend: libpng, libjpeg-turbo and libtiff.
#include "image_io/codec_backend.h"
#include "image_io/jpeg_file.h"
#include "image_io/png_file.h"
#include "image_io/tiff_file.h"

namespace rastello {

// Dispatches on the format the caller has already recognised; kBmp and kUnknown fall through the
// switch to the throw below.
Dib BackendDecode(ImageFormat format, const std::vector<uint8_t>& file) {
  switch (format) {
    case ImageFormat::kPng: return DecodePng(file);
    case ImageFormat::kJpeg: return DecodeJpeg(file);
    case ImageFormat::kTiff: return DecodeTiff(file);
    default: break;
  }
  throw ImageError("no decoder for this format");
}

// The same dispatch for writing. The options are passed on unread, and kBmp ends in the exception
// because BMP is encoded outside the backend.
std::vector<uint8_t> BackendEncode(const DibView& dib, ImageFormat format, const CodecOptions& options) {
  switch (format) {
    case ImageFormat::kPng: return EncodePng(dib, options);
    case ImageFormat::kJpeg: return EncodeJpeg(dib, options);
    case ImageFormat::kTiff: return EncodeTiff(dib, options);
    default: break;
  }
  throw ImageError("no encoder for this format");
}

}  // namespace rastello
