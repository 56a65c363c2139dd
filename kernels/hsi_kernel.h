// RGBtoHSI and HSItoRGB on runs of pixels in arithmetic the compiler vectorises,
// giving the bytes of the double conversions: the wide form of kernels/hsi_tables.h.
//
// Each byte is the floor of an exact rational value (see kernels/hsi_tables.h); where that
// value is a whole number the double result is the floor or one below it.
//   RGB to HSI: I = floor((Max + Min) / 2); S = floor(255 d / (Max + Min)) below
//   I = 0.5, floor(255 d / (510 − Max − Min)) from it; both less a correction bit
//   by (Max, Min). H = sextant base ± floor(85 |x| / (2 d)); a whole quotient
//   other than 0 is flagged, and WholeHue gives the byte: the exact hue, less a
//   correction bit by (d, |x|, case, Min).
//   HSI to RGB, with w = S × I below I = 128 and S × (255 − I) from it: a channel
//   of ramp 0 is I − ceil(w / 255), one of ramp 1 is I + floor(w / 255), each less
//   a correction bit by (S, I) (the ramp-0 bit on every channel when w is 0, where
//   all three are the same grey); the channel of ramp a / 85 strictly between is
//   floor((21675 I + w (2a − 85)) / 21675), and a whole value of it is left to the
//   double conversion (flagged).
// The quotients are taken in float: a numerator below 2^24 is exact in a float,
// and the correctly rounded quotient truncates to the exact floor (a fractional
// part is at least 1 / 510, or 1 / 21675 for the channel values, far above the
// float's error below 256; a whole quotient is exact), which keeps the loops
// vectorisable.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <numeric>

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

struct HsiFloorCorrections {
  // Two bits per byte pair, 16 pairs to a word.
  // By Max << 8 | Min: bit 0 when S is one below the floor, bit 1 when I is.
  std::array<uint32_t, 4096> saturationIntensity;
  // By S << 8 | I: bit 0 when a ramp-0 channel is one below the floor, bit 1 when
  // a ramp-1 channel is.
  std::array<uint32_t, 4096> flatRamps;
  // By d: the index of its first whole pair, and the spacing of its |x| (0: none).
  std::array<uint16_t, 256> wholeHueFirst;
  std::array<uint8_t, 256> wholeHueSpacing;
  // A bit per (whole pair, case, Min): the double hue is one below the exact one.
  std::array<uint64_t, kWholeHuePairs * kHueCases * 256 / 64> wholeHueBelow;
};

// Built once per process (thread-safe), from the double conversions.
const HsiFloorCorrections& HsiCorrections();

RX_KERNEL_INLINE uint32_t CorrectionBits(const std::array<uint32_t, 4096>& table, uint32_t pair) {
  return (table[pair >> 4] >> ((pair & 15) * 2)) & 3;
}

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

// The hue byte of a pixel whose hue quotient is whole (flagged below).
RX_KERNEL_INLINE int32_t WholeHueOf(const HsiFloorCorrections& c, int32_t r, int32_t g, int32_t b) {
  const int32_t min = std::min(std::min(r, g), b);
  const int32_t d = std::max(std::max(r, g), b) - min;
  const HueCaseOf hueCase = ClassifyHue(r, g, b);
  const int32_t quotient = 85 * hueCase.magnitude / (2 * d);
  constexpr int32_t kBase[kHueCases] = {0, 255, 85, 85, 170, 170};
  const int32_t exact = kBase[hueCase.code] + (hueCase.code & 1 ? -quotient : quotient);
  const int32_t pair = c.wholeHueFirst[static_cast<size_t>(d)] +
                       hueCase.magnitude / c.wholeHueSpacing[static_cast<size_t>(d)] - 1;
  const auto bit = static_cast<size_t>((pair * kHueCases + hueCase.code) * 256 + min);
  return exact - static_cast<int32_t>((c.wholeHueBelow[bit >> 6] >> (bit & 63)) & 1);
}
RX_KERNEL_INLINE int32_t WholeHue(const HsiFloorCorrections& c, const uint8_t* bgr) {
  return WholeHueOf(c, bgr[2], bgr[1], bgr[0]);
}

// floor(numerator / denominator) for a numerator below 2^24 and a quotient below
// 256 whose fractional part, when not 0, is at least 1 / 21675 (see above).
RX_KERNEL_INLINE int32_t FloorQuotient(int32_t numerator, int32_t denominator) {
  return static_cast<int32_t>(static_cast<float>(numerator) / static_cast<float>(denominator));
}

// The hue byte of a pixel (the floor form) and whether its quotient is whole.
struct HueOfPixel {
  int32_t hue, whole;
};
RX_KERNEL_INLINE HueOfPixel HueOf(int32_t r, int32_t g, int32_t b, int32_t max, int32_t min) {
  const int32_t d = max - min;
  const int32_t magnitude = r + g + b - max - min - min;  // Mid − Min = |x|
  // The cases of the double conversion, tested in its order; x = p − q.
  const int32_t red = (max == r) & (r != g);
  const int32_t green = (red ^ 1) & (max == g) & (g != b);
  const int32_t p = red ? g : (green ? b : r);
  const int32_t q = red ? b : (green ? r : g);
  const int32_t negative = p < q;
  // A negative x takes the ceiling below the base (a red-case hue below 0
  // comes round to 255 − 1).
  const int32_t basePositive = red ? 0 : (green ? 85 : 170);
  const int32_t baseNegative = red ? 254 : (green ? 84 : 169);
  // The denominator made non-zero by addition, not selection, so that the
  // division stays unconditional and the loop vectorises.
  const int32_t numerator = 85 * magnitude, denominator = 2 * d + (d == 0);
  const int32_t step = FloorQuotient(numerator, denominator);
  const int32_t hue = negative ? baseNegative - step : basePositive + step;
  return {d == 0 ? 0 : hue, (magnitude != 0) & (step * denominator == numerator)};
}

// The weight w of S and I (see above).
RX_KERNEL_INLINE int32_t WeightOf(int32_t s, int32_t i) { return s * (i <= 127 ? i : 255 - i); }

// B, G, R of H, I, w and the two correction bits of (S, I), and whether the
// double conversion must give them.
struct RgbOfTriple {
  int32_t r, g, b, flagged;
};
RX_KERNEL_INLINE RgbOfTriple RgbOf(int32_t h, int32_t i, int32_t weight, int32_t zeroBelow,
                                   int32_t oneBelow) {
  // The exact ramps a / 85 of the three channels: the bands of 120 degrees as
  // triangles over 2h, each limited to 0..85. At most one lies strictly between.
  const int32_t twice = 2 * h;
  const int32_t a0 = std::clamp(std::abs(twice - 255) - 85, 0, 85);
  const int32_t a1 = std::clamp(170 - std::abs(twice - 170), 0, 85);
  const int32_t a2 = std::clamp(170 - std::abs(twice - 340), 0, 85);
  const int32_t between0 = (a0 != 0) & (a0 != 85), between1 = (a1 != 0) & (a1 != 85),
                between2 = (a2 != 0) & (a2 != 85);
  const int32_t a = between0 ? a0 : (between1 ? a1 : a2);
  const int32_t numerator = 21675 * i + weight * (2 * a - 85);  // 0 … 2 × 21675 × 127
  const int32_t quotient = FloorQuotient(numerator, 21675);
  // floor(w / 255) and ceil(w / 255) by multiplication: exact for w + 254 below
  // 2^23 / 127, and w is at most 127 × 255.
  const int32_t weightFloor = (weight * 32897) >> 23;
  const int32_t weightCeiling = ((weight + 254) * 32897) >> 23;
  const int32_t zero = i - weightCeiling - zeroBelow, one = i + weightFloor - oneBelow;
  const int32_t between = quotient - (weight == 0 ? zeroBelow : 0);
  const auto channel = [&](int32_t ramp, int32_t strictlyBetween) {
    return strictlyBetween ? between : (ramp == 0 ? zero : one);
  };
  return {channel(a0, between0), channel(a1, between1), channel(a2, between2),
          (between0 | between1 | between2) & (weight != 0) & (quotient * 21675 == numerator)};
}

// Where red sits in a 3-byte pixel of each order (blue at 2 - kRedAt), and hue
// (intensity at 2 - kHueAt) in an HSI pixel: model order, or reversed.
template <bool Reversed>
inline constexpr int kRedAt = Reversed ? 2 : 0;
template <bool Reversed>
inline constexpr int kHueAt = Reversed ? 2 : 0;

// From RGB bytes (B, G, R when Reversed): H, S, I of each pixel; whole[j] is 1
// where H must come from WholeHue.
template <bool Reversed = true>
RX_KERNEL_INLINE void RgbToHsiPass(const HsiFloorCorrections& c, const uint8_t* __restrict rgb,
                                   int32_t* __restrict hue, int32_t* __restrict saturation,
                                   int32_t* __restrict intensity, uint8_t* __restrict whole,
                                   int64_t n) {
  constexpr int kR = kRedAt<Reversed>, kB = 2 - kR;
  for (int64_t j = 0; j < n; ++j) {
    const int32_t b = rgb[3 * j + kB], g = rgb[3 * j + 1], r = rgb[3 * j + kR];
    const int32_t max = std::max(std::max(r, g), b), min = std::min(std::min(r, g), b);
    const HueOfPixel h = HueOf(r, g, b, max, min);
    const int32_t sum = max + min;
    const int32_t span = sum < 255 ? sum : 510 - sum;
    const int32_t sat = FloorQuotient(255 * (max - min), span + (span == 0));
    const uint32_t below =
        CorrectionBits(c.saturationIntensity, static_cast<uint32_t>(max << 8 | min));
    hue[j] = h.hue;
    saturation[j] = sat - static_cast<int32_t>(below & 1);
    intensity[j] = (sum >> 1) - static_cast<int32_t>(below >> 1);
    whole[j] = static_cast<uint8_t>(h.whole);
  }
}

// From H, S, I (0..255 each): the R, G, B bytes; flagged[j] is 1 where they must
// come from the double conversion.
RX_KERNEL_INLINE void HsiToRgbPass(const HsiFloorCorrections& c, const int32_t* __restrict hue,
                                   const int32_t* __restrict saturation,
                                   const int32_t* __restrict intensity, int32_t* __restrict red,
                                   int32_t* __restrict green, int32_t* __restrict blue,
                                   uint8_t* __restrict flagged, int64_t n) {
  for (int64_t j = 0; j < n; ++j) {
    const int32_t s = saturation[j], i = intensity[j];
    const uint32_t below = CorrectionBits(c.flatRamps, static_cast<uint32_t>(s << 8 | i));
    const RgbOfTriple rgb = RgbOf(hue[j], i, WeightOf(s, i), static_cast<int32_t>(below & 1),
                                  static_cast<int32_t>(below >> 1));
    red[j] = rgb.r;
    green[j] = rgb.g;
    blue[j] = rgb.b;
    flagged[j] = static_cast<uint8_t>(rgb.flagged);
  }
}

// What a shift of saturation and intensity makes of each (Max, Min) pair, for
// the rows of one call: the shifted I, the weight of the shifted S and I, and the
// two correction bits of the shifted pair, as I | w << 8 | zero bit << 23 | one
// bit << 24. Indexed by PairIndex.
struct ShiftedPairs {
  std::array<uint32_t, 256 * 257 / 2> entries;
};

RX_KERNEL_INLINE int32_t PairIndex(int32_t max, int32_t min) { return max * (max + 1) / 2 + min; }

void FillShiftedPairs(ShiftedPairs& pairs, int32_t saturationDelta, int32_t intensityDelta);

// Calls fix(j) for every j < n with flags[j] != 0, eight flags at a time.
template <class Fix>
RX_KERNEL_INLINE void ForEachFlagged(const uint8_t* flags, int64_t n, const Fix& fix) {
  int64_t j = 0;
  for (; j + 8 <= n; j += 8) {
    uint64_t word = 0;
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(&word, flags + j, 8);
    } else {
      for (int k = 0; k < 8; ++k) word |= uint64_t{flags[j + k]} << (8 * k);
    }
    while (word != 0) [[unlikely]] {
        fix(j + std::countr_zero(word) / 8);
        word &= word - 1;
      }
  }
  for (; j < n; ++j)
    if (flags[j] != 0) [[unlikely]]
      fix(j);
}

// The whole conversions over runs of pixels: RGB pixels to HSI pixels in the
// same order (R, G, B to H, S, I, or reversed B, G, R to I, S, H), and back,
// with the bytes of the double conversions for every input. `dst` may be `src`
// itself (each run is read before it is written), but no other overlap. The
// conversions' fast spans of RGB and HSI, at the baseline and the AVX2 level.
using HsiRunFn = void (*)(const uint8_t* src, uint8_t* dst, size_t pixels);
HsiRunFn RgbToHsiRun(bool reversed, simd::Level level);
HsiRunFn HsiToRgbRun(bool reversed, simd::Level level);

}  // namespace rx::kernels
