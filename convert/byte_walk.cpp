#include "convert/byte_walk.h"

#include <cstddef>

namespace rx::convert {

void ConvertPixelsStartingIn(const PixelGrid& grid, SpanFn span, const uint8_t* src, uint8_t* dst,
                             int64_t begin, int64_t end) {
  if (span == nullptr || begin >= end || grid.srcStride <= 0 || grid.srcPixel <= 0) return;
  const int64_t lastRow = std::min((end - 1) / grid.srcStride, grid.rows - 1);
  for (int64_t row = begin / grid.srcStride; row <= lastRow; ++row) {
    const int64_t rowStart = row * grid.srcStride;
    const int64_t lo = std::max(begin, rowStart) - rowStart;
    const int64_t hi = std::min(end, rowStart + grid.srcStride) - rowStart;
    // Pixel k starts at byte k × srcPixel of the row.
    const int64_t first = (lo + grid.srcPixel - 1) / grid.srcPixel;
    const int64_t last = std::min(grid.pixelsPerRow, (hi + grid.srcPixel - 1) / grid.srcPixel);
    if (first >= last) continue;
    span(src + rowStart + first * grid.srcPixel, dst + row * grid.dstStride + first * grid.dstPixel,
         static_cast<size_t>(last - first));
  }
}

}  // namespace rx::convert
