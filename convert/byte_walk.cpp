#include "convert/byte_walk.h"

#include <cstddef>

namespace rx::convert {

void ConvertPixelsStartingIn(const PixelGrid& grid, SpanFn span, const uint8_t* src, uint8_t* dst,
                             int64_t begin, int64_t end) {
  if (span == nullptr || begin >= end || grid.srcStride <= 0 || grid.srcPixel <= 0) return;
  // Rows without padding on either side are one run of pixels: whole rows in
  // [begin, end) go to the span at once (a long run can take streaming stores).
  if (grid.srcStride == grid.pixelsPerRow * grid.srcPixel &&
      grid.dstStride == grid.pixelsPerRow * grid.dstPixel) {
    // Pixel g of the image starts at byte g × srcPixel.
    const int64_t first = (begin + grid.srcPixel - 1) / grid.srcPixel;
    const int64_t last =
        std::min((end + grid.srcPixel - 1) / grid.srcPixel, grid.rows * grid.pixelsPerRow);
    if (first < last) {
      span(src + first * grid.srcPixel, dst + first * grid.dstPixel,
           static_cast<size_t>(last - first));
    }
    return;
  }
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
