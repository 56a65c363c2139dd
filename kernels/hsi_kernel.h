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
// pixels the estimate leaves undecided; their byte is the integer itself, less a
// correction bit by (d, |x|, case, Min) that a sweep over those pixels records
// where the double conversion falls just below it (WholeHueOf).
//
// To RGB: each output is a weighting of its hue ramp, which is 0 or 1 for all
// outputs but at most one: a table by S and I bytes holds both of those results,
// and the remaining output is estimated in floats. The pixels the estimate leaves
// undecided take HSItoRGB itself.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <numeric>

#include "color/conversions.h"
#include "simd/dispatch.h"

namespace rx::kernels {

// The pairs (d, |x|) whose hue quotient 85 |x| / (2 d) is whole and not 0: |x| a
// multiple of 2d / gcd(2d, 85) up to d, gcd(2d, 85) / 2 of them for each d.
constexpr int32_t CountWholeHuePairs() {
  int32_t pairs = 0;
  for (int32_t d = 1; d < 256; ++d) pairs += std::gcd(2 * d, 85) / 2;
  return pairs;
}
inline constexpr int32_t kWholeHuePairs = CountWholeHuePairs();  // 318
// The hue cases: red, green, blue (as the double conversion tests them), each
// with x ≥ 0 and x < 0.
inline constexpr int32_t kHueCases = 6;

struct HsiKernelTables {
  // By Max << 8 | Min: S | I << 8.
  std::array<uint16_t, 65536> saturationIntensity;
  // By S << 8 | I: the byte of an output whose hue ramp is 0, | << 8 the byte of
  // one whose ramp is 1.
  std::array<uint16_t, 65536> ends;
  // By d: the index of its first whole pair, and the spacing of its |x| (0: none).
  std::array<uint16_t, 256> wholeHueFirst;
  std::array<uint8_t, 256> wholeHueSpacing;
  // A bit per (whole pair, case, Min): the double hue is one below the exact one.
  std::array<uint64_t, kWholeHuePairs * kHueCases * 256 / 64> wholeHueBelow;
};

// Built once per process (thread-safe), from the double conversions.
const HsiKernelTables& HsiTables();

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

// The hue case of a pixel (2 × red/green/blue + 1 when x < 0) and |x|.
struct HueCaseOf {
  int32_t code, magnitude;
};
RX_KERNEL_INLINE HueCaseOf ClassifyHue(int32_t r, int32_t g, int32_t b) {
  const int32_t max = std::max(std::max(r, g), b);
  const bool red = max == r && r != g;
  const bool green = !red && max == g && g != b;
  const int32_t x = red ? g - b : green ? b - r : r - g;
  return {2 * (red ? 0 : green ? 1 : 2) + (x < 0 ? 1 : 0), x < 0 ? -x : x};
}

// The hue byte of a pixel whose hue quotient is whole and not 0.
RX_KERNEL_INLINE int32_t WholeHueOf(const HsiKernelTables& t, int32_t r, int32_t g, int32_t b) {
  const int32_t min = std::min(std::min(r, g), b);
  const int32_t d = std::max(std::max(r, g), b) - min;
  const HueCaseOf hueCase = ClassifyHue(r, g, b);
  const int32_t quotient = 85 * hueCase.magnitude / (2 * d);
  constexpr int32_t kBase[kHueCases] = {0, 255, 85, 85, 170, 170};
  const int32_t exact = kBase[hueCase.code] + (hueCase.code & 1 ? -quotient : quotient);
  const int32_t pair = t.wholeHueFirst[static_cast<size_t>(d)] +
                       hueCase.magnitude / t.wholeHueSpacing[static_cast<size_t>(d)] - 1;
  const auto bit = static_cast<size_t>((pair * kHueCases + hueCase.code) * 256 + min);
  return exact - static_cast<int32_t>((t.wholeHueBelow[bit >> 6] >> (bit & 63)) & 1);
}

// The whole conversions over runs of pixels: RGB pixels to HSI pixels in the
// same order (R, G, B to H, S, I, or reversed B, G, R to I, S, H), and back,
// with the bytes of the double conversions for every input. `dst` may be `src`
// itself, but no other overlap. The conversions' fast spans of RGB and HSI, at
// the baseline and the AVX2 level (AVX-512 runs the AVX2 build).
using HsiRunFn = void (*)(const uint8_t* src, uint8_t* dst, size_t pixels);
HsiRunFn RgbToHsiRun(bool reversed, simd::Level level);
HsiRunFn HsiToRgbRun(bool reversed, simd::Level level);

}  // namespace rx::kernels
