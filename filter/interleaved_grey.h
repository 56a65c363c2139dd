// The grey values of a row of 24-bit pixels (blue, green, red), in the vector
// build: the same truncated quotients as GreyRow (pixel_grey.h).
#pragma once

#include <cstdint>

namespace rx::filter {

// 16 pixels per step: each 128-bit half takes four pixels from one unaligned
// load, multiplies their bytes by the channel weights and adds each pixel's
// three products into a 32-bit sum; the sums are packed to 16 bits and divided
// by multiplying with a reciprocal. Only x86 builds have it.
void GreyRowAvx2(const uint8_t* pixels, int64_t width, uint32_t greyMode, uint16_t* grey);

}  // namespace rx::filter
