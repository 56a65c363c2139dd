#include "kernels/fast_spans.h"

#include <initializer_list>

#include "kernels/color_spaces.h"
#include "kernels/fast_span_kernels.h"
#include "kernels/hsi_kernel.h"
#include "kernels/wide_lanes.h"
#include "simd/dispatch.h"

namespace rx::kernels {

SpanFn FastSpanConverter(uint32_t fromId, uint32_t toId, PixelOrder order, simd::Level level) {
  if (level < simd::Level::kBaseline) return nullptr;
  // RGB and HSI take the HSI kernel the adjustments use, at every level.
  const bool reversed = order == PixelOrder::kReversed;
  if (fromId == kRgbId && toId == kHsiId) return RgbToHsiRun(reversed, level);
  if (fromId == kHsiId && toId == kRgbId) return HsiToRgbRun(reversed, level);
  if (level < simd::Level::kAvx2) return nullptr;
#if RX_SIMD_X86
  // The matrix and HSV spans have AVX-512 builds; the other families run their
  // AVX2 builds at that level too.
  if (level >= simd::Level::kAvx512) {
    for (SpanFn (*family)(uint32_t, uint32_t, PixelOrder) : {MatrixSpanAvx512, HueSpanAvx512}) {
      if (const SpanFn span = family(fromId, toId, order)) return span;
    }
  }
  for (SpanFn (*family)(uint32_t, uint32_t, PixelOrder) :
       {MatrixSpan, InkSpan, HueSpan, LabSpan, UcrSpan}) {
    if (const SpanFn span = family(fromId, toId, order)) return span;
  }
#else
  (void)fromId, (void)toId, (void)order;
#endif
  return nullptr;
}

}  // namespace rx::kernels
