// Pixel addressing and the byte-index stores of packed DIB rows. Inline: the
// operations call them for every pixel. The caller guarantees that every index
// lies inside the image; nothing here checks bounds.
#pragma once

#include <cstdint>

#include "frame/dib_geometry.h"

namespace rx::dib {

namespace detail {

// Byte offset of pixel (x, y) of 24-bit rows, y counted from the top. Worked in
// 64 bits: the same value as the 32-bit formula for every pixel of an image, and
// no signed overflow for any other argument.
inline int64_t PixelOffset(int32_t x, int32_t y, int32_t imageBytes, int32_t stride) {
  return int64_t{imageBytes} - (int64_t{y} + 1) * stride + 3 * int64_t{x};
}

// Row strides as the byte-index stores compute them, with truncating division
// (the byte form of frame/dib.h's strides, for any width).
inline int64_t IndexStride32(int32_t width) { return PaddedRowBytes(4 * int64_t{width}); }
inline int64_t IndexStride24(int32_t width) { return PaddedRowBytes(3 * int64_t{width}); }

}  // namespace detail

// Pixel addressing of 24-bit rows, row y counted from the top of the picture:
// offset = imageBytes - (y + 1) * stride + 3 * x, so row 0 is the last row in
// memory. Get stores R, G, B (bytes offset + 2, + 1, + 0) and returns outRgb; Put
// is its inverse and returns 1.
inline uint8_t* GetPixelRGB(uint8_t* outRgb, const uint8_t* bits, int32_t x, int32_t y,
                            int32_t imageBytes, int32_t stride) {
  const uint8_t* pixel = bits + detail::PixelOffset(x, y, imageBytes, stride);
  outRgb[0] = pixel[2];
  outRgb[1] = pixel[1];
  outRgb[2] = pixel[0];
  return outRgb;
}

inline int PutPixelRGB(uint8_t* bits, int32_t x, int32_t y, const uint8_t* rgb,
                       int32_t imageBytes, int32_t stride) {
  uint8_t* pixel = bits + detail::PixelOffset(x, y, imageBytes, stride);
  pixel[2] = rgb[0];
  pixel[1] = rgb[1];
  pixel[0] = rgb[2];
  return 1;
}

// Packs the 4-byte unit starting at byte k of a 4-bytes-per-pixel buffer into a
// 3-bytes-per-pixel buffer without padding, keeping the byte order.
inline int PackTriple(uint8_t* dst, int32_t k, const uint8_t* v) {
  uint8_t* out = dst + (int64_t{k} / 4) * 3;
  out[0] = v[0];
  out[1] = v[1];
  out[2] = v[2];
  return 1;
}

inline int PutTripleReversed(uint8_t* dst, int32_t p, const uint8_t* v) {
  uint8_t* out = dst + p;
  out[0] = v[2];
  out[1] = v[1];
  out[2] = v[0];
  return 1;
}

// Byte k of a 32-bit image to the same pixel of a padded 24-bit image of the same
// width, stored reversed.
inline int PutTriple24From32Index(uint8_t* dst, int32_t k, const uint8_t* v, int32_t width) {
  const int64_t s32 = detail::IndexStride32(width);
  const int64_t row = k / s32;
  const int64_t inRow = k % s32;
  uint8_t* out = dst + (inRow / 4) * 3 + detail::IndexStride24(width) * row;
  out[0] = v[2];
  out[1] = v[1];
  out[2] = v[0];
  return 1;
}

// Byte k of a padded 24-bit image to the same pixel of a 32-bit image of the same
// width, its 4 bytes stored reversed.
inline int PutQuad32From24Index(uint8_t* dst, int32_t k, const uint8_t* v, int32_t width) {
  const int64_t s24 = detail::IndexStride24(width);
  const int64_t row = k / s24;
  const int64_t column = (k % s24) / 3;
  uint8_t* out = dst + (column * 4 + detail::IndexStride32(width) * row);
  out[0] = v[3];
  out[1] = v[2];
  out[2] = v[1];
  out[3] = v[0];
  return 1;
}

}  // namespace rx::dib
