#include "kernels/fast_spans.h"

#include <initializer_list>

#include "kernels/fast_span_kernels.h"
#include "kernels/wide_lanes.h"
#include "simd/dispatch.h"

namespace rx::kernels {

SpanFn FastSpanConverter(uint32_t fromId, uint32_t toId, PixelOrder order) {
#if RX_SIMD_X86
  // The spans have AVX2 builds only (an AVX-512 processor runs them too).
  if (!simd::Avx2Active()) return nullptr;
  for (SpanFn (*family)(uint32_t, uint32_t, PixelOrder) : {MatrixSpan, InkSpan, HueSpan, LabSpan, UcrSpan}) {
    if (const SpanFn span = family(fromId, toId, order)) return span;
  }
#else
  (void)fromId, (void)toId, (void)order;
#endif
  return nullptr;
}

}  // namespace rx::kernels
