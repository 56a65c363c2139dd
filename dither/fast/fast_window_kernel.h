// The window kernel of the sharp and smooth dithers again, with the same bits as
// WindowRowKernel, arranged for speed (fast_window_kernel.cpp): the order of the
// cells from a table indexed by all six pair comparisons at once, what every
// cell gets from a second table as masks in 16-bit lanes (no branch), and
// several rows (the channels of a 4-bit target) walked in one loop so that their
// chains overlap. Baseline code only: the window kernel has no AVX2 build.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dither/window_kernel.h"

namespace rx::dither {

// N rows (1 or 3) through the kernel in one loop, each as WindowRowKernel does
// one: tops[c] and bottoms[c] hold columns 0 ... width, outs[c] gets
// (width + 7) / 8 bytes.
template <WindowCarry Carry, size_t N>
void FastWindowRowKernel(int16_t* const* tops, int16_t* const* bottoms, uint8_t* const* outs,
                         int32_t width);

}  // namespace rx::dither
