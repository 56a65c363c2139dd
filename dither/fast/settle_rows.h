// The settling pass of the fast error-diffusion kernels: once the walk along a
// row has written each pixel's 16-bit value to a scratch row, the outputs follow
// from the values, and each value becomes its error in place. One build per
// level (settle_rows.cpp); the row passes pick theirs with the level.
#pragma once

#include <cstdint>

#include "simd/dispatch.h"

namespace rx::dither {

// Bilevel: each value of columns x0 ... x1 - 1 becomes its error in place, and
// the output row gets their bits, eight to a byte, most significant first. x0 is
// a multiple of 8, and so is x1 unless it ends the row, whose last byte's unused
// bits are 0.
void SettleBilevelBaseline(int16_t* values, uint8_t* out, int32_t x0, int32_t x1);
RX_TARGET_AVX2 void SettleBilevelWide(int16_t* values, uint8_t* out, int32_t x0, int32_t x1);

// 3-3-2: each value of columns x0 ... x1 - 1 becomes its error in place
// (measured from the lower edge of its level), and the output row gets red x 32
// + green x 4 + blue per pixel.
void SettleRgb332Baseline(int16_t* red, int16_t* green, int16_t* blue, uint8_t* out, int32_t x0,
                          int32_t x1);
RX_TARGET_AVX2 void SettleRgb332Wide(int16_t* red, int16_t* green, int16_t* blue, uint8_t* out,
                                     int32_t x0, int32_t x1);

}  // namespace rx::dither
