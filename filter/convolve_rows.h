// The row pipeline every convolution ends in: one pass over the source rows, in
// storage order, that feeds each source row to the row engine and finishes each
// output row once all kernel rows have reached it.
#pragma once

#include <cstdint>

#include "filter/accumulator_ring.h"
#include "filter/filter_kind.h"
#include "filter/kernel_matrix.h"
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

// The pipeline with the row engine of `kind` at `kernelSize`, which must be a
// size the kind runs at (KindRunsAtSize); `kernel` is read for kinds 1 and 2
// only. The builds of the engine and of the finishing step are those of the
// active level, chosen once per call. False when the user cancelled.
bool RunConvolution(FilterKind kind, int kernelSize, const KernelMatrix& kernel,
                    int16_t divisor, uint32_t greyMode, const PipelineImage& image,
                    const AccumulatorRing& ring, ProgressLoop& progress);

}  // namespace rx::filter
