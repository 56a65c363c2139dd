// The row pipeline every convolution ends in: one pass over the source rows, in
// storage order, that feeds each source row to the row engine and finishes each
// output row once all kernel rows have reached it.
#pragma once

#include <cstdint>

#include "filter/accumulator_ring.h"
#include "filter/filter_kind.h"
#include "filter/finish_row.h"
#include "filter/kernel_matrix.h"
#include "simd/dispatch.h"
#include "frame/progress.h"

namespace rx::filter {

// Source and output rows (the same memory when filtering in place), both of
// `stride` bytes, `height` rows in storage order.
struct PipelineImage {
  const uint8_t* source = nullptr;
  uint8_t* output = nullptr;
  int64_t width = 0;
  int64_t height = 0;
  int64_t stride = 0;
};

// Runs source steps y = -h … H + h - 1. Steps -h … 0 all read row 0 and steps
// H - 1 … H + h - 1 all read row H - 1: that is the clamping of rows. With
// progress shown, each step first ticks the bar (every progress step) and then
// stops at the user's cancel, returning false. An output row is written only
// after every step that reads its source row, so in-place filtering reads
// unfiltered bytes throughout. ByteShuffles: the build's target has byte
// shuffles (see FinishRow).
template <bool ByteShuffles, class Engine>
RX_KERNEL_INLINE bool ConvolveRows(const PipelineImage& image, const AccumulatorRing& ring,
                                   const Engine& engine, const Divisor& divisor,
                                   uint32_t greyMode, ProgressLoop& progress) {
  constexpr int64_t h = Engine::kSize / 2;
  RowWindow window;
  const uint8_t* engineRow = image.source;
  const uint8_t* finishSource = image.source;
  uint8_t* finishOutput = image.output;
  for (int64_t y = -h; y <= image.height + h - 1; ++y) {
    if (progress.shown()) {
      progress.Tick(y);
      if (progress.CancelRequested()) return false;
    }
    window.Step(y, ring);
    engine(engineRow, greyMode, image.width, window);
    if (y >= h) {
      FinishRow<ByteShuffles>(window.entry[0], image.width, finishSource, finishOutput, divisor);
      finishSource += image.stride;
      finishOutput += image.stride;
    }
    if (y >= 0 && y < image.height - 1) engineRow += image.stride;
  }
  return true;
}

// The pipeline with the row engine of `kind` at `kernelSize`, which must be a
// size the kind runs at (KindRunsAtSize); `kernel` is read for kinds 1 and 2
// only. False when the user cancelled.
bool RunConvolution(FilterKind kind, int kernelSize, const KernelMatrix& kernel,
                    int16_t divisor, uint32_t greyMode, const PipelineImage& image,
                    const AccumulatorRing& ring, ProgressLoop& progress);

}  // namespace rx::filter
