/*
 * Declines each pair with null, which sends the caller's search onward.
 */
#include "convert/fast_span_kernels.h"
#include "convert/wide_lanes.h"

#if RX_CONVERT_HAS_WIDE
namespace rx::convert {
SpanFn HueSpan(uint32_t, uint32_t, PixelOrder) { return nullptr; }
}  // namespace rx::convert
#endif
