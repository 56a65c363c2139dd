// The row engines: one source step of the row pipeline for a kernel. An engine
// is called once per source step with the step's source row and the window; it
//   1. stores the grey value of every pixel x into cell W + x of entry h;
//   2. adds, for every kernel row a, that row's weighted greys into the sums of
//      entry a, pixels beyond the edges repeating the edge pixel;
//   3. stores rather than adds into the newest entry (kernelSize - 1), so a ring
//      row is never cleared when it comes round again;
//   4. adds the low 16 bits of every product, so cells wrap as 16-bit values.
// The built-in kinds have an engine each with the kernel fixed at compile time
// (every contribution a constant multiple of a grey value, zero taps gone); a
// caller's or a file's kernel has the general engine of its size.
#pragma once

#include <cstdint>

#include "filter/accumulator_ring.h"
#include "filter/filter_kind.h"
#include "filter/kernel_matrix.h"
#include "simd/dispatch.h"

namespace rx::filter {

// What the general engine reads at every step, worked out once per call: the
// kernel, and for each kernel row below the newest whether it adds nothing
// (all zero), adds what the newest entry was just given (equal to the newest
// row), or is convolved.
enum class KernelRowPlan : uint8_t { kNothing, kAddNewest, kConvolve };

struct EngineKernel {
  KernelMatrix kernel;
  KernelRowPlan plan[kMaxKernelSize] = {};
};

using RowEngineStep = void (*)(const EngineKernel& kernel, const uint8_t* sourceRow,
                               uint32_t greyMode, int64_t width, const RowWindow& window);

// The engine of `kind` at `kernelSize` built for `level` (the baseline build
// below kAvx2); `kernel` is read for kinds 1 and 2 only. A size the kind has no
// engine for gives an engine that is not valid().
class RowEngine {
 public:
  RowEngine(FilterKind kind, int kernelSize, const KernelMatrix& kernel, simd::Level level);

  bool valid() const { return step_ != nullptr; }
  void operator()(const uint8_t* sourceRow, uint32_t greyMode, int64_t width,
                  const RowWindow& window) const {
    step_(kernel_, sourceRow, greyMode, width, window);
  }

 private:
  EngineKernel kernel_;
  RowEngineStep step_ = nullptr;
};

// One source step of the built-in engine of `kind` at `kernelSize`, built for
// the active level; a size the kind has no kernel for adds nothing.
void BuiltinKernelEngine(FilterKind kind, const uint8_t* sourceRow, uint32_t greyMode,
                         int64_t width, const RowWindow& window, int kernelSize);

// One source step of the general engine, built for the active level: kernelSize
// 3, 5 or 7 with any kernel that passed the coefficient checks; other sizes do
// nothing. The divisor is not used here (the finishing step divides).
void GeneralKernelEngine(const uint8_t* sourceRow, uint32_t greyMode, int64_t width,
                         const RowWindow& window, int kernelSize, const KernelMatrix& kernel,
                         int16_t divisor);

}  // namespace rx::filter
