/*
 * Maps a run-time kind and size to an engine type whose coefficients are compile-time constants,
 * so the choice is made once per source step, outside the pixel loops.
 */
#include "filter/builtin_engines.h"

namespace rx::filter {

void BuiltinKernelEngine(FilterKind kind, const uint8_t* sourceRow, uint32_t greyMode,
                         int64_t width, const RowWindow& window, int kernelSize) {
  // Generic because each engine is a distinct type.
  auto run = [&](const auto& engine) { engine(sourceRow, greyMode, width, window); };
  switch (kind) {
    case FilterKind::kAverage:
      if (kernelSize == 3) run(BuiltinRowEngine<FilterKind::kAverage, 3>{});
      if (kernelSize == 5) run(BuiltinRowEngine<FilterKind::kAverage, 5>{});
      if (kernelSize == 7) run(BuiltinRowEngine<FilterKind::kAverage, 7>{});
      break;
    case FilterKind::kBlur:
      // No size 7 branch: without a table entry the engine's static_assert stops the build.
      if (kernelSize == 3) run(BuiltinRowEngine<FilterKind::kBlur, 3>{});
      if (kernelSize == 5) run(BuiltinRowEngine<FilterKind::kBlur, 5>{});
      break;
    case FilterKind::kSharpen:
      if (kernelSize == 3) run(BuiltinRowEngine<FilterKind::kSharpen, 3>{});
      if (kernelSize == 5) run(BuiltinRowEngine<FilterKind::kSharpen, 5>{});
      break;
    case FilterKind::kSharpenMore:
      if (kernelSize == 3) run(BuiltinRowEngine<FilterKind::kSharpenMore, 3>{});
      if (kernelSize == 5) run(BuiltinRowEngine<FilterKind::kSharpenMore, 5>{});
      break;
    // Other kinds leave the window untouched, with no grey row stored either.
    default:
      break;
  }
}

}  // namespace rx::filter
