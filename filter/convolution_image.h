// What a convolution request reads from its source header, checked against the
// block: a 24-bit uncompressed DIB whose pixel rows start right after the
// 40-byte header (a colour table, if announced, is not skipped).
//
// Geometry is held in 64 bits throughout, so wide images (a 12000-pixel row
// is 36000 bytes), tall ones and top-down ones (negative height: the rows are
// filtered in storage order like any other) are processed exactly as the filter
// defines. Only a negative width, which describes no image, is refused.
#pragma once

#include <cstdint>

#include "frame/dib_geometry.h"

namespace rx::filter {

// A filtered image has no colour table: its rows follow the header.
inline constexpr uint64_t kRowsOffset = dib::kInfoHeaderSize;

struct ConvolutionImage {
  int64_t width = 0;
  int64_t height = 0;   // rows, whatever the header's sign
  int64_t stride = 0;   // ((width × 24 + 31) / 32) × 4
  // Pixel bytes of a new result block: biSizeImage, or height × stride when it
  // is 0 or too small to hold the rows the filter writes.
  uint64_t resultPixelBytes = 0;
};

struct ImageCheck {
  uint32_t status = 0;  // 0, or the FilterStatus code to fail with
  ConvolutionImage image;
};

// Checks in this order: a block too small for the header or biSize not 40 (8),
// biCompression not 0 (18), biBitCount not 24 (13), zero low 16 bits of the
// width or the height (19), a negative width or rows the block does not hold (8).
ImageCheck CheckConvolutionImage(uint8_t* block, uint64_t blockBytes);

}  // namespace rx::filter
