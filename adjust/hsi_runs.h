// RGBtoHSI and HSItoRGB on runs of pixels in arithmetic the compiler vectorises,
// giving the bytes of the double conversions: the wide form of hsi_bytes.h.
//
// Each byte is the floor of an exact rational value (see hsi_bytes.h); where that
// value is a whole number the double result is the floor or one below it.
//   RGB to HSI: I = floor((Max + Min) / 2); S = floor(255 d / (Max + Min)) below
//   I = 0.5, floor(255 d / (510 − Max − Min)) from it; both less a correction bit
//   by (Max, Min). H = sextant base ± floor(85 |x| / (2 d)); a whole quotient
//   other than 0 is left to the double conversion (flagged).
//   HSI to RGB: the floor of the channel values; the channels of ramp 0 and 1 less
//   a correction bit by (S, I) (both bits when S or the weight is 0, where every
//   channel is the same grey); a whole value of any other ramp, and the hue bytes
//   85 and 170, are left to the double conversion (flagged).
// The quotients are taken in float: numerators below 2^17 and denominators up to
// 510 make the rounded float quotient truncate to the exact floor (a fractional
// part is at least 1 / 510, far above the float's error; a whole quotient is
// exact), and the floats keep the loops vectorisable.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>

#include "adjust/vector_target.h"

namespace rx::adjust {

// Two bits per byte pair, 16 pairs to a word.
struct HsiFloorCorrections {
  // By Max << 8 | Min: bit 0 when S is one below the floor, bit 1 when I is.
  std::array<uint32_t, 4096> saturationIntensity;
  // By S << 8 | I: bit 0 when a ramp-0 channel is one below the floor, bit 1 when
  // a ramp-1 channel is.
  std::array<uint32_t, 4096> flatRamps;
};

// Built once per process (thread-safe), from the double conversions.
const HsiFloorCorrections& HsiCorrections();

RX_ADJUST_INLINE uint32_t CorrectionBits(const std::array<uint32_t, 4096>& table, uint32_t pair) {
  return (table[pair >> 4] >> ((pair & 15) * 2)) & 3;
}

// From BGR bytes: H, S, I of each pixel; whole[j] is 1 where H must come from the
// double conversion.
RX_ADJUST_INLINE void RgbToHsiPass(const HsiFloorCorrections& c, const uint8_t* __restrict bgr,
                                   int32_t* __restrict hue, int32_t* __restrict saturation,
                                   int32_t* __restrict intensity, uint8_t* __restrict whole,
                                   int64_t n) {
  for (int64_t j = 0; j < n; ++j) {
    const int32_t b = bgr[3 * j], g = bgr[3 * j + 1], r = bgr[3 * j + 2];
    const int32_t max = std::max(std::max(r, g), b), min = std::min(std::min(r, g), b);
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
    // Denominators made non-zero by addition, not selection, so that the
    // divisions stay unconditional and the loop vectorises.
    const int32_t hueNumerator = 85 * magnitude, hueDenominator = 2 * d + (d == 0);
    const auto step =
        static_cast<int32_t>(static_cast<float>(hueNumerator) / static_cast<float>(hueDenominator));
    const int32_t sum = max + min;
    const int32_t span = sum < 255 ? sum : 510 - sum;
    const auto sat =
        static_cast<int32_t>(static_cast<float>(255 * d) / static_cast<float>(span + (span == 0)));
    const uint32_t below =
        CorrectionBits(c.saturationIntensity, static_cast<uint32_t>(max << 8 | min));
    const int32_t h = negative ? baseNegative - step : basePositive + step;
    hue[j] = d == 0 ? 0 : h;
    saturation[j] = sat - static_cast<int32_t>(below & 1);
    intensity[j] = (sum >> 1) - static_cast<int32_t>(below >> 1);
    whole[j] = static_cast<uint8_t>((magnitude != 0) & (step * hueDenominator == hueNumerator));
  }
}

// From H, S, I (0..255 each): the R, G, B bytes; flagged[j] is 1 where they must
// come from the double conversion.
RX_ADJUST_INLINE void HsiToRgbPass(const HsiFloorCorrections& c, const int32_t* __restrict hue,
                                   const int32_t* __restrict saturation,
                                   const int32_t* __restrict intensity, int32_t* __restrict red,
                                   int32_t* __restrict green, int32_t* __restrict blue,
                                   uint8_t* __restrict flagged, int64_t n) {
  constexpr int32_t kDenominator = 21675;  // 255 × 85
  for (int64_t j = 0; j < n; ++j) {
    const int32_t h = hue[j], s = saturation[j], i = intensity[j];
    // The exact ramps a / 85 of the three channels: the bands of 120 degrees as
    // triangles over 2h, each limited to 0..85.
    const int32_t twice = 2 * h;
    const int32_t a0 = std::clamp(std::abs(twice - 255) - 85, 0, 85);
    const int32_t a1 = std::clamp(170 - std::abs(twice - 170), 0, 85);
    const int32_t a2 = std::clamp(170 - std::abs(twice - 340), 0, 85);
    // 21675 I + w S k with w = I below 128, 255 − I from it, and k = 2a − 85;
    // never negative, so divided unsigned.
    const int32_t weighted = s * (i <= 127 ? i : 255 - i);
    const int32_t base = kDenominator * i;
    const auto n0 = static_cast<uint32_t>(base + weighted * (2 * a0 - 85));
    const auto n1 = static_cast<uint32_t>(base + weighted * (2 * a1 - 85));
    const auto n2 = static_cast<uint32_t>(base + weighted * (2 * a2 - 85));
    const uint32_t q0 = n0 / uint32_t{kDenominator}, q1 = n1 / uint32_t{kDenominator},
                   q2 = n2 / uint32_t{kDenominator};
    const uint32_t below = CorrectionBits(c.flatRamps, static_cast<uint32_t>(s << 8 | i));
    const int32_t zero = static_cast<int32_t>(below & 1), one = static_cast<int32_t>(below >> 1);
    // With S or the weight 0 every channel is the grey of ramp 0.
    const int32_t other = weighted == 0 ? zero : 0;
    const auto corrected = [&](int32_t a, uint32_t quotient) {
      return static_cast<int32_t>(quotient) - (a == 0 ? zero : (a == 85 ? one : other));
    };
    const auto wholeOther = [&](int32_t a, uint32_t value, uint32_t quotient) {
      return (a != 0) & (a != 85) & (weighted != 0) & (quotient * uint32_t{kDenominator} == value);
    };
    red[j] = corrected(a0, q0);
    green[j] = corrected(a1, q1);
    blue[j] = corrected(a2, q2);
    flagged[j] = static_cast<uint8_t>(wholeOther(a0, n0, q0) | wholeOther(a1, n1, q1) |
                                      wholeOther(a2, n2, q2) | (h == 85) | (h == 170));
  }
}

// Calls fix(j) for every j < n with flags[j] != 0, eight flags at a time.
template <class Fix>
RX_ADJUST_INLINE void ForEachFlagged(const uint8_t* flags, int64_t n, const Fix& fix) {
  int64_t j = 0;
  for (; j + 8 <= n; j += 8) {
    uint64_t word = 0;
    for (int k = 0; k < 8; ++k) word |= uint64_t{flags[j + k]} << (8 * k);
    while (word != 0) [[unlikely]] {
        fix(j + std::countr_zero(word) / 8);
        word &= word - 1;
      }
  }
  for (; j < n; ++j)
    if (flags[j] != 0) [[unlikely]]
      fix(j);
}

// The byte runs the tests compare with the double conversions: H, S, I (model
// order) of n BGR pixels, and B, G, R of n H, S, I triples. Wide or baseline
// build as WideVectorsInUse() says.
void RgbToHsiRun(const uint8_t* bgr, uint8_t* hsi, int64_t n);
void HsiToRgbRun(const uint8_t* hsi, uint8_t* bgr, int64_t n);

}  // namespace rx::adjust
