// The 256-bit loops over rows of 24-bit pixels (blue, green, red) that the
// compiler does not vectorise well by itself: the grey values, and moving every
// channel of each pixel by its delta. Only x86 builds have vector code; others
// run the plain loops.
#pragma once

#include <cstdint>

namespace rx::filter {

// Grey: 16 pixels per step; each 128-bit half takes four pixels from one unaligned
// load, multiplies their bytes by the channel weights and adds each pixel's
// three products into a 32-bit sum; the sums are packed to 16 bits and divided
// by multiplying with a reciprocal. Only x86 builds have it.
// The same truncated quotients as GreyRow (pixel_grey.h).
void GreyRowAvx2(const uint8_t* pixels, int64_t width, uint32_t greyMode, uint16_t* grey);

// Every channel of pixel x moved by the signed delta deltas[x] (within ±255) and
// clamped to 0 … 255, as MovePixels (finish_row.h) does; `output` is either
// `source` or does not overlap it. 16 pixels per step: the delta's positive and
// negative parts as bytes, spread to the pixel's three bytes by byte shuffles,
// added and subtracted with unsigned saturation (one of the two is zero).
void MovePixelsAvx2(const uint8_t* source, uint8_t* output, const uint16_t* deltas,
                    int64_t count);

}  // namespace rx::filter
