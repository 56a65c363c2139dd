// The byte-index loop of the image and buffer conversions: the loop runs over
// every source byte, checks for Cancel and ticks the progress bar, and converts
// the pixel that starts at each byte. Pixels are converted in runs between ticks,
// which is the same work in the same order, since Cancel can only arrive while
// a tick pumps the thread's messages.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

#include "kernels/pixel_spans.h"
#include "frame/progress.h"

namespace rx::convert {

using kernels::PixelOrder;
using kernels::SpanFn;

// Iterations per progress tick of a loop over bytes.
inline constexpr int32_t kBytesPerTick = 1500;

// Where the pixels of a source and its result lie: `rows` rows of
// `pixelsPerRow` pixels; in the source, rows `srcStride` bytes apart and pixels
// `srcPixel` bytes apart from the row start (the rest of a row is padding); in the
// result, `dstStride` and `dstPixel`. The loop runs over rows × srcStride bytes.
struct PixelGrid {
  int64_t rows = 0;
  int64_t pixelsPerRow = 0;
  int64_t srcStride = 0;
  int64_t srcPixel = 0;
  int64_t dstStride = 0;
  int64_t dstPixel = 0;

  int64_t LoopBytes() const { return rows * srcStride; }
};

// Converts, with `span`, every pixel whose first source byte lies in [begin, end).
// A null span converts nothing.
void ConvertPixelsStartingIn(const PixelGrid& grid, SpanFn span, const uint8_t* src, uint8_t* dst,
                             int64_t begin, int64_t end);

// The total handed to the progress dialog for a loop of n iterations: n + 1,
// kept within the dialog's 32-bit range.
inline int32_t ProgressTotal(int64_t n) {
  return static_cast<int32_t>(std::min<int64_t>(n + 1, std::numeric_limits<int32_t>::max()));
}

// Runs the loop over byte indices 0 .. n − 1 with the cancel check and the ticks
// of `loop`, calling convertRange(begin, end) for consecutive ranges. Returns the
// index at which the loop ended: n, or less after a Cancel. When a tick at i
// delivers Cancel, byte i's iteration still runs and the loop ends at i + 1.
template <typename ConvertRange>
int64_t WalkBytes(ProgressLoop& loop, int64_t n, ConvertRange&& convertRange) {
  // Without the dialog nothing pumps the thread's messages, so nothing can
  // cancel (the flag was cleared at entry): one range, with no runs to split.
  if (!loop.shown() && !loop.CancelRequested()) {
    if (n > 0) convertRange(0, n);
    return std::max<int64_t>(n, 0);
  }
  int64_t i = 0;
  while (i < n) {
    if (!loop.Continue(i)) return i;
    if (loop.CancelRequested()) {
      convertRange(i, i + 1);
      return i + 1;
    }
    const int64_t end = std::min<int64_t>(n, i + kBytesPerTick);
    convertRange(i, end);
    i = end;
  }
  return std::max<int64_t>(n, 0);
}

}  // namespace rx::convert
