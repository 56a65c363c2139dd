#include "filter/convolve_rows.h"

#include "filter/builtin_engines.h"
#include "filter/general_kernel_engine.h"

namespace rx::filter {

namespace {

// The pipeline for one engine, in each of its two builds.
template <class Engine>
bool BaselineRows(const PipelineImage& image, const AccumulatorRing& ring, const Engine& engine,
                  const Divisor& divisor, uint32_t greyMode, ProgressLoop& progress) {
  return ConvolveRows<false>(image, ring, engine, divisor, greyMode, progress);
}

template <class Engine>
RX_TARGET_AVX2 bool WideRows(const PipelineImage& image, const AccumulatorRing& ring,
                                    const Engine& engine, const Divisor& divisor,
                                    uint32_t greyMode, ProgressLoop& progress) {
  return ConvolveRows<true>(image, ring, engine, divisor, greyMode, progress);
}

}  // namespace

bool RunConvolution(FilterKind kind, int kernelSize, const KernelMatrix& kernel,
                    int16_t divisor, uint32_t greyMode, const PipelineImage& image,
                    const AccumulatorRing& ring, ProgressLoop& progress) {
  const Divisor divide(divisor);
  const bool wide = simd::Avx2Active();
  auto run = [&](const auto& engine) {
    return wide ? WideRows(image, ring, engine, divide, greyMode, progress)
                : BaselineRows(image, ring, engine, divide, greyMode, progress);
  };
  switch (kind) {
    case FilterKind::kUserKernel:
    case FilterKind::kKernelFile:
      if (kernelSize == 3) return run(GeneralRowEngine<3>(kernel));
      if (kernelSize == 5) return run(GeneralRowEngine<5>(kernel));
      if (kernelSize == 7) return run(GeneralRowEngine<7>(kernel));
      break;
    case FilterKind::kAverage:
      if (kernelSize == 3) return run(BuiltinRowEngine<FilterKind::kAverage, 3>{});
      if (kernelSize == 5) return run(BuiltinRowEngine<FilterKind::kAverage, 5>{});
      if (kernelSize == 7) return run(BuiltinRowEngine<FilterKind::kAverage, 7>{});
      break;
    case FilterKind::kBlur:
      if (kernelSize == 3) return run(BuiltinRowEngine<FilterKind::kBlur, 3>{});
      if (kernelSize == 5) return run(BuiltinRowEngine<FilterKind::kBlur, 5>{});
      break;
    case FilterKind::kSharpen:
      if (kernelSize == 3) return run(BuiltinRowEngine<FilterKind::kSharpen, 3>{});
      if (kernelSize == 5) return run(BuiltinRowEngine<FilterKind::kSharpen, 5>{});
      break;
    case FilterKind::kSharpenMore:
      if (kernelSize == 3) return run(BuiltinRowEngine<FilterKind::kSharpenMore, 3>{});
      if (kernelSize == 5) return run(BuiltinRowEngine<FilterKind::kSharpenMore, 5>{});
      break;
  }
  return true;  // no engine runs at this size: nothing to do (the request never asks)
}

}  // namespace rx::filter
