// The geometry of a packed DIB: where the header's fields lie and how long its
// rows are. The one place the library spells out offsets and strides.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rx::dib {

inline constexpr uint32_t kInfoHeaderSize = 40;  // BITMAPINFOHEADER

// BITMAPINFOHEADER field offsets.
inline constexpr size_t kSizeAt = 0, kWidthAt = 4, kHeightAt = 8, kPlanesAt = 12,
                        kBitCountAt = 14, kCompressionAt = 16, kSizeImageAt = 20, kXPelsAt = 24,
                        kYPelsAt = 28, kClrUsedAt = 32, kClrImportantAt = 36;
// bcBitCount of a BITMAPCOREHEADER (12 bytes: size, u16 width, height, planes, bits).
inline constexpr size_t kCoreBitCountAt = 10;

// Row strides. Rows are padded to 4 bytes; every stride of the library is one of
// these two forms, in 64 bits so that no width overflows them:
//   RowStride(bits, w)     = ((bits × w + 31) / 32) × 4, from the header's depth;
//   PaddedRowBytes(bytes)  = ((bytes + 3) / 4) × 4, from a row's byte count.
// They agree for every width that is not negative. The exports that take a width
// as it comes (the byte-index stores, and the conversions' checks, which refuse
// a negative stride) keep the byte form, whose truncation they have always used.
constexpr int64_t RowStride(int64_t bitCount, int64_t width) {
  return ((bitCount * width + 31) / 32) * 4;
}
constexpr int64_t PaddedRowBytes(int64_t bytes) { return (bytes + 3) / 4 * 4; }
static_assert(RowStride(24, 5) == PaddedRowBytes(15) && RowStride(8, 7) == PaddedRowBytes(7) &&
              RowStride(1, 33) == 8);

}  // namespace rx::dib
