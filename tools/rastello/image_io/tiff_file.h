// TIFF files through libtiff (the Linux backend). The first image of a file is
// read. Strip images of 1, 2, 4, 8 or 16 bits per sample in grey, palette or RGB
// (with or without extra samples, any compression libtiff has) are read row by
// row exactly: 16-bit samples reduced to their high byte, extra samples such as
// alpha dropped, bilevel images kept at 1 bit. Every other layout (tiles,
// separate planes, YCbCr, CMYK, Lab and so on) goes through libtiff's RGBA
// reader a band of rows at a time; there associated alpha is as libtiff gives
// it. libtiff's own allocation limit and a bound on the declared size against
// the file's length keep memory to what the file holds.
// Writing: palette images as palette TIFFs, 24-bit as RGB, 32-bit as RGB with
// unassociated alpha, all deflate-compressed with the horizontal predictor.
#pragma once

#include <cstdint>
#include <vector>

#include "image_io/codecs.h"
#include "image_io/raster.h"

namespace rastello {

Dib DecodeTiff(const std::vector<uint8_t>& file);
std::vector<uint8_t> EncodeTiff(const DibView& dib, const CodecOptions& options);

}  // namespace rastello
