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

// Row strides. Rows are padded to 4 bytes. One rounding, in 64 bits so that no
// width overflows it, serves both ways the library counts a row:
//   RowStride(bits, w)     from the header's depth, in bits (32 to a padded unit);
//   PaddedRowBytes(bytes)  from a row's byte count (4 to a padded unit).
// They agree for every width that is not negative. The exports that take a width
// as it comes (the byte-index stores, and the conversions' checks, which refuse
// a negative stride) keep the byte count, whose truncation they have always used.
constexpr int64_t PaddedToFourBytes(int64_t units, int64_t unitsPerFourBytes) {
  return (units + unitsPerFourBytes - 1) / unitsPerFourBytes * 4;
}
constexpr int64_t RowStride(int64_t bitCount, int64_t width) {
  return PaddedToFourBytes(bitCount * width, 32);
}
constexpr int64_t PaddedRowBytes(int64_t bytes) { return PaddedToFourBytes(bytes, 4); }
static_assert(RowStride(24, 5) == PaddedRowBytes(15) && RowStride(8, 7) == PaddedRowBytes(7) &&
              RowStride(1, 33) == 8 && PaddedRowBytes(-7) == -4 && RowStride(8, -7) == 0);

}  // namespace rx::dib
