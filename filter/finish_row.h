// Finishing an output row of the row pipeline: divide each kernel sum by the
// normalised divisor, take the grey delta (quotient minus the pixel's own grey)
// and move all three channels of the pixel by it, clamped to 0 … 255. Bytes
// after a row's last pixel are never written.
#pragma once

#include <cstdint>

#include "filter/divisor.h"
#include "simd/dispatch.h"

namespace rx::filter {

// Finishes one output row of `width` pixels from its ring row (sums in cells
// 0 … W-1, greys in W … 2W-1), dividing the sums in place. `source` is the
// unfiltered source row; `output` may be the same memory (filtering in place).
using FinishRowFn = void (*)(int16_t* ringRow, int64_t width, const uint8_t* source,
                             uint8_t* output, const Divisor& divisor);

// The finishing step for the divisor's rule, built for `level` (the baseline
// build below kAvx2).
FinishRowFn ChooseFinishRow(Divisor::Rule rule, simd::Level level);

}  // namespace rx::filter
