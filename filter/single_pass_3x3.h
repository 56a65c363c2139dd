// The 3 × 3 built-in filters (average, blur, sharpen, sharpen more) in one pass
// per output row: the grey values of each source row are derived once into a
// ring of three grey rows, each output row's kernel sums are formed from the
// ring, and its channels are moved by their deltas directly, with no ring of
// partial sums. The bytes are those of the row pipeline (convolve_rows.h): the
// sums are the same products added modulo 2^16, divided and clamped alike.
#pragma once

#include <cstdint>

#include "filter/convolve_rows.h"
#include "filter/filter_kind.h"
#include "simd/dispatch.h"

namespace rx::filter {

// Filters every row of `image`; `greyRing` holds at least 3 × width cells.
using SinglePassRows = void (*)(const PipelineImage& image, uint16_t* greyRing,
                                uint32_t greyMode);

// The single pass for `kind` at `kernelSize` built for `level`, or null where
// the row pipeline runs instead (the caller's kernels, sizes 5 and 7, and the
// plain level).
SinglePassRows ChooseSinglePass(FilterKind kind, int kernelSize, simd::Level level);

}  // namespace rx::filter
