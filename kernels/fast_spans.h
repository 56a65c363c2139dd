// The fast spans: whole runs of pixels converted several at a time in vector
// registers, for the pairs between RGB and the other models. Each gives the
// bytes of the plain per-pixel loop for every input; where a fast evaluation
// cannot decide a byte (its value lies too near a truncation step), that pixel
// is converted by the plain per-pixel step.
#pragma once

#include <cstdint>

#include "kernels/pixel_spans.h"
#include "simd/dispatch.h"

namespace rx::kernels {

// The fast span of a pair in the layout `order` at `level`, or null when the
// pair has none there (RGB and HSI have one from the baseline level up, the
// other pairs from AVX2).
SpanFn FastSpanConverter(uint32_t fromId, uint32_t toId, PixelOrder order, simd::Level level);

}  // namespace rx::kernels
