// BMP files, the tool's own reader and writer (shared by every platform).
//
// Read: Windows headers of 40, 52, 56, 108 (V4) and 124 (V5) bytes, OS/2 1.x
// (12 bytes) and 2.x (16 to 64 bytes) headers; 1, 2, 4, 8, 16, 24, 32 and
// 64 bits per pixel; RLE8 and RLE4 (with delta and end-of-line codes; a stream
// that ends early is decoded as far as it goes and the rest left at index 0,
// with a note on stderr); BI_BITFIELDS and BI_ALPHABITFIELDS with any
// contiguous masks; bottom-up and top-down; colour tables shorter than the depth
// allows. What is read becomes a bottom-up DIB with a 40-byte header:
//   1, 4, 8 bits stay palette images (2 bits become 4), RLE is expanded;
//   16-bit and bit-field images become 24 bits (32 when a mask gives alpha), a
//   channel of n < 8 bits scaled by v * 255 / (2^n - 1) rounded down (as Pillow
//   reads them), a wider one
//   reduced to its high 8 bits;
//   64-bit images (linear s2.13 samples) become 32 bits, colour through the sRGB
//   curve, alpha linear.
// Images tagged with one of the library's colour-space tags read and write
// unchanged.
#pragma once

#include <cstdint>
#include <vector>

#include "image_io/raster.h"

namespace rastello {

Dib DecodeBmp(const std::vector<uint8_t>& file);
std::vector<uint8_t> EncodeBmp(const DibView& dib);

}  // namespace rastello
