// The loops over rows of 24-bit pixels (blue, green, red) that every
// convolution runs: the grey value of each pixel, and moving every channel of
// each pixel by its delta. Each has a baseline build and a 256-bit one; only x86
// builds have vector code, others run the baseline loops under both names. A
// kernel built for a level calls that level's loops by name.
#pragma once

#include <cstdint>

namespace rx::filter {

// The grey values (PixelGrey, pixel_grey.h) of a row of `width` pixels into
// 16-bit cells.
using GreyRowFn = void (*)(const uint8_t* pixels, int64_t width, uint32_t greyMode,
                           uint16_t* grey);

// Every channel of pixel x moved by the signed delta deltas[x] (within ±255) and
// clamped to 0 … 255; `output` is either `source` or does not overlap it.
using MovePixelsFn = void (*)(const uint8_t* source, uint8_t* output, const uint16_t* deltas,
                              int64_t count);

// Baseline: one pixel at a time. The move spreads each delta to its pixel's three
// bytes first, so that the clamping runs over contiguous bytes, which the
// baseline vectorises (it cannot gather 3-byte pixels).
void GreyRow(const uint8_t* pixels, int64_t width, uint32_t greyMode, uint16_t* grey);
void MovePixels(const uint8_t* source, uint8_t* output, const uint16_t* deltas, int64_t count);

// Grey, 16 pixels per step: each 128-bit half takes four pixels from one
// unaligned load, multiplies their bytes by the channel weights and adds each
// pixel's three products into a 32-bit sum; the sums are packed to 16 bits and
// divided by multiplying with a reciprocal. The same truncated quotients as
// GreyRow.
void GreyRowAvx2(const uint8_t* pixels, int64_t width, uint32_t greyMode, uint16_t* grey);

// Move, 16 pixels per step: the delta's positive and negative parts as bytes,
// spread to the pixel's three bytes by byte shuffles, added and subtracted with
// unsigned saturation (one of the two is zero).
void MovePixelsAvx2(const uint8_t* source, uint8_t* output, const uint16_t* deltas,
                    int64_t count);

}  // namespace rx::filter
