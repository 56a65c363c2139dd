// The fast form of an adjustment's per-pixel step: a function over a whole row
// with the same bytes, chosen once per call for the active level (see
// pixel_adjustment_frame.h).
#pragma once

#include <cstdint>

#include "simd/dispatch.h"

namespace rx::adjust {

// Writes all 3 × width bytes of the row (a pixel the step leaves alone gets the
// source's bytes).
template <class Step>
using FastRow = void (*)(const Step& step, const uint8_t* in, uint8_t* out, int64_t width);

}  // namespace rx::adjust
