/*
 * Picks a vector kernel for a colour-space pair by asking the kernel families in turn. Null means
 * that the build has no wide code, the processor lacks support or no family takes the pair.
 */
#include "convert/fast_spans.h"

#include <initializer_list>

#include "convert/fast_span_kernels.h"
#include "convert/wide_lanes.h"

namespace rx::convert {

bool WideVectorsAvailable() {
#if RX_CONVERT_HAS_WIDE
  // Checks the processor's flag and that the system saves the 256-bit state.
  static const bool available = __builtin_cpu_supports("avx2");
  return available;
#else
  return false;
#endif
}

SpanFn FastSpanConverter(uint32_t fromId, uint32_t toId, PixelOrder order) {
#if RX_CONVERT_HAS_WIDE
  if (!WideVectorsAvailable()) return nullptr;
  // The first non-null answer wins, so order matters wherever two families accept the same pair.
  for (SpanFn (*family)(uint32_t, uint32_t, PixelOrder) : {MatrixSpan, InkSpan, HueSpan, LabSpan, UcrSpan}) {
    if (const SpanFn span = family(fromId, toId, order)) return span;
  }
#else
  (void)fromId, (void)toId, (void)order;
#endif
  return nullptr;
}

}  // namespace rx::convert
