// The span of a kernel for a pixel layout: the kernel's build for components in
// model order or reversed, walked by the walker of its block width
// (wide::WideSpan for eight pixels, wide16::WideSpan for sixteen).
#pragma once

#include "simd/dispatch.h"

#if RX_SIMD_X86

#include "kernels/pixel_spans.h"
#include "kernels/span_tail.h"
#include "kernels/wide16_lanes.h"
#include "kernels/wide_lanes.h"

namespace rx::kernels::wide {

template <class Kernel>
constexpr SpanFn WalkerOf() {
  if constexpr (LanesOf<Kernel>() == 16) {
    return &wide16::WideSpan<Kernel>;
  } else {
    return &WideSpan<Kernel>;
  }
}

template <template <PixelOrder> class Kernel>
SpanFn SpanByOrder(PixelOrder order) {
  return order == PixelOrder::kModel ? WalkerOf<Kernel<PixelOrder::kModel>>()
                                     : WalkerOf<Kernel<PixelOrder::kReversed>>();
}

}  // namespace rx::kernels::wide

#endif  // RX_SIMD_X86
