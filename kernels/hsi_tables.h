// RGBtoHSI and HSItoRGB on bytes through small tables and integer arithmetic,
// giving the bytes of color::RGBtoHSI and color::HSItoRGB for every input.
//
// Both conversions work in doubles and truncate; the truncated byte is the floor
// of an exact rational value whose denominator is small, so the double result can
// only fall on the other side of an integer when that rational value is itself an
// integer. Integer arithmetic gives the floor; the few inputs whose value is an
// integer (where the double's last bit decides) go through the double conversion
// itself.
//
// RGB to HSI, with Max, Mid, Min the bytes and d = Max − Min:
//   S and I depend on Max and Min alone: a table by (Max, Min), filled by the
//   conversion itself.
//   H: the hue sextant plus 60 × x / d degrees, x the difference the case takes
//   (G − B, B − R or R − G); on the byte scale that is 85 k / 2 + 85 x / (2 d) for
//   k = 0, 2, 4 (and 255 + 85 x / (2 d) for a negative red-case hue), whose
//   fractional part is a multiple of 1 / (2 d). A table by (d, |x|) holds
//   floor(85 |x| / (2 d)) and marks the pairs where 85 |x| / (2 d) is a whole
//   number other than 0.
//
// HSI to RGB, with a channel's hue ramp exactly a / 85 (a = 0 … 85 from H), k =
// 2a − 85, s = S / 255 and i = I / 255: the channel's byte is the floor of
//   I × (21675 + S k) / 21675                     for I ≤ 127 (i < 0.5)
//   (21675 I + (255 − I) S k) / 21675             for I ≥ 128
// (21675 = 255 × 85), whose fractional part is a multiple of 1 / 21675. The
// ramps of 0 and 1 come out of the doubles exactly (the hue bytes 85 and 170,
// where two bands meet, decode to exactly 120 and 240 degrees), so for a channel
// with a = 0 or a = 85 whether the double result is that floor depends on S and I
// alone: a bit per (S, I) marks the pairs where it is not, and those pixels take
// the double conversion. A ramp strictly between 0 and 1 goes the same way when
// its value is a whole number. S = 0, I = 0 and I = 255 give a grey that depends
// on I alone.
#pragma once

#include <array>
#include <cstdint>

#include "color/conversions.h"

namespace rx::kernels {

struct HsiByteTables {
  // By Max << 8 | Min: S | I << 8.
  std::array<uint16_t, 65536> saturationIntensity;
  // By d << 8 | |x| (|x| ≤ d): floor(85 |x| / (2 d)), plus kWholeHue when
  // 85 |x| / (2 d) is a whole number and x ≠ 0. Entry 0 (a grey) is 0.
  std::array<uint8_t, 65536> hueStep;
  // Bit S << 8 | I: a channel of ramp 0 or 1 is not the floor of its value.
  std::array<uint64_t, 1024> flatRampDiffers;
  // By I: the grey of S = 0 (also I = 0 and I = 255, where every S gives it).
  std::array<uint8_t, 256> grey;
  // By H: per channel (R, G, B), k = 2a − 85, and 1 where a whole value must
  // take the double conversion (0 for the flat ramps, whose bits above decide).
  struct HueRamps {
    int32_t k[3];
    int32_t checkWhole[3];
  };
  std::array<HueRamps, 256> ramps;
};

inline constexpr uint8_t kWholeHue = 0x80;
inline constexpr int32_t kRampDenominator = 21675;  // 255 × 85

// Built once per process (thread-safe), from the double conversions.
const HsiByteTables& HsiTables();

// The three bytes of color::RGBtoHSI(rgb).
inline void RgbToHsiBytes(const HsiByteTables& t, const uint8_t* rgb, uint8_t* hsi) {
  const int32_t r = rgb[0], g = rgb[1], b = rgb[2];
  int32_t max = r, min = r;
  max = g > max ? g : max;
  max = b > max ? b : max;
  min = g < min ? g : min;
  min = b < min ? b : min;
  const int32_t d = max - min;
  const uint32_t si = t.saturationIntensity[static_cast<uint32_t>(max << 8 | min)];
  // The cases of the double conversion, tested in its order.
  const bool red = max == r && r != g;
  const bool green = !red && max == g && g != b;
  const int32_t x = red ? g - b : green ? b - r : r - g;
  const int32_t sextantBase = red ? 0 : green ? 85 : 170;
  const int32_t magnitude = x < 0 ? -x : x;
  const int32_t step = t.hueStep[static_cast<uint32_t>(d << 8 | magnitude)];
  // A negative x takes the ceiling below the base; a red-case hue below 0 comes
  // round to 255.
  int32_t hue = x >= 0 ? sextantBase + step : (red ? 255 : sextantBase) - step - 1;
  hue = d == 0 ? 0 : hue;
  hsi[0] = static_cast<uint8_t>(hue);
  hsi[1] = static_cast<uint8_t>(si);
  hsi[2] = static_cast<uint8_t>(si >> 8);
  if (step & kWholeHue) [[unlikely]] {
    uint8_t exact[3];
    color::RGBtoHSI(exact, rgb);
    hsi[0] = exact[0];
  }
}

// The three bytes of color::HSItoRGB(hsi).
inline void HsiToRgbBytes(const HsiByteTables& t, const uint8_t* hsi, uint8_t* rgb) {
  const int32_t h = hsi[0], s = hsi[1], i = hsi[2];
  if (s == 0 || i == 0 || i == 255) [[unlikely]] {
    const uint8_t v = t.grey[static_cast<uint32_t>(i)];
    rgb[0] = v;
    rgb[1] = v;
    rgb[2] = v;
    return;
  }
  const auto pair = static_cast<uint32_t>(s << 8 | i);
  const bool flatDiffers = (t.flatRampDiffers[pair >> 6] >> (pair & 63)) & 1;
  const HsiByteTables::HueRamps& ramps = t.ramps[static_cast<uint32_t>(h)];
  const int32_t weight = i <= 127 ? i : 255 - i;
  const int32_t base = kRampDenominator * i;
  uint32_t out[3];
  int32_t whole = 0;
  for (int c = 0; c < 3; ++c) {
    // I ≤ 127: I (21675 + S k) = 21675 I + I S k; else 21675 I + (255 − I) S k.
    // Never negative (0 up to 2 × 21675 × 127), so divided unsigned.
    const auto n = static_cast<uint32_t>(base + weight * (s * ramps.k[c]));
    out[c] = n / uint32_t{kRampDenominator};
    whole |= ramps.checkWhole[c] & (out[c] * uint32_t{kRampDenominator} == n);
  }
  if (flatDiffers || whole != 0) [[unlikely]] {
    color::HSItoRGB(rgb, hsi);
    return;
  }
  rgb[0] = static_cast<uint8_t>(out[0]);
  rgb[1] = static_cast<uint8_t>(out[1]);
  rgb[2] = static_cast<uint8_t>(out[2]);
}

}  // namespace rx::kernels
