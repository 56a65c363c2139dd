// The one RGBtoHSI and HSItoRGB kernel of the fast paths: the conversions' spans
// between RGB and HSI and the HSI shifts of hue/saturation and colour replacement
// all run it, at the baseline and the AVX2 level. Its eight-pixel blocks are in
// kernels/hsi_blocks.h; this header holds what they look up, and the runs.
//
// From RGB: S and I depend on the largest and smallest byte alone, so they come
// exactly from a table of the (Max, Min) pairs made once with RGBtoHSI. The hue
// byte is the truncation of 85 x / (2 d) + base in byte steps (x the difference
// of the two other bytes that the case takes, d = Max − Min, base 0, 85, 170 or
// 255 by the case), a fraction with denominator 2d ≤ 510: unless it is exactly
// an integer it lies at least 1/510 of a step from one, far beyond the float
// estimate's error (a few units of 2^-16 of a step). The exact integers are the
// pixels the estimate leaves undecided: there the double conversion may fall
// just below the integer, so those few take the double hue itself, four at a time.
//
// To RGB: each output is a weighting of its hue ramp, which is 0 or 1 for all
// outputs but at most one: a table by S and I bytes holds both of those results,
// and the remaining output is estimated in floats. The pixels the estimate leaves
// undecided take HSItoRGB itself.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "color/conversions.h"
#include "simd/dispatch.h"

namespace rx::kernels {

using HsiTable = std::array<uint16_t, 65536>;

// Each built once per process (thread-safe) when first asked for, from the
// double conversions. By Max << 8 | Min: S | I << 8.
const HsiTable& HsiSaturationIntensity();
// By S << 8 | I: the byte of an output whose hue ramp is 0, | << 8 the byte of
// one whose ramp is 1.
const HsiTable& HsiEnds();

// For each hue byte, which value each output (R in bits 0-1, G in 2-3, B in 4-5)
// takes: 0 the ramp-0 result, 1 the ramp-1 result, 2 the estimate, whose ramp is
// `weight`.
struct HsiHueRoles {
  alignas(32) int32_t roles[256];
  alignas(32) float weight[256];
};

constexpr HsiHueRoles MakeHsiHueRoles() {
  HsiHueRoles t{};
  for (size_t h = 0; h < 256; ++h) {
    const color::HsiRamps ramps = color::detail::kHsiRampsByHueByte[h];
    for (int c = 0; c < 3; ++c) {
      const double x = ramps.rgb[c];
      const int role = x == 0.0 ? 0 : x == 1.0 ? 1 : 2;
      t.roles[h] |= role << (2 * c);
      if (role == 2) t.weight[h] = static_cast<float>(x);
    }
  }
  return t;
}

inline constexpr HsiHueRoles kHsiHueRoles = MakeHsiHueRoles();

constexpr bool AtMostOneEstimatePerHue(const HsiHueRoles& t) {
  for (int32_t roles : t.roles) {
    int estimated = 0;
    for (int c = 0; c < 3; ++c) estimated += ((roles >> (2 * c)) & 3) == 2;
    if (estimated > 1) return false;
  }
  return true;
}
static_assert(AtMostOneEstimatePerHue(kHsiHueRoles), "one estimated output per hue");

// The whole conversions over runs of pixels: RGB pixels to HSI pixels in the
// same order (R, G, B to H, S, I, or reversed B, G, R to I, S, H), and back,
// with the bytes of the double conversions for every input. `dst` may be `src`
// itself, but no other overlap. The conversions' fast spans of RGB and HSI, at
// the baseline and the AVX2 level (AVX-512 runs the AVX2 build).
using HsiRunFn = void (*)(const uint8_t* src, uint8_t* dst, size_t pixels);
HsiRunFn RgbToHsiRun(bool reversed, simd::Level level);
HsiRunFn HsiToRgbRun(bool reversed, simd::Level level);

}  // namespace rx::kernels
