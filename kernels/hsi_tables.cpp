#include "kernels/hsi_tables.h"

#include <algorithm>

namespace rx::kernels {

namespace {

// a / 85 is the exact ramp of each channel for hue byte h (h × 360 / 255
// degrees): the three bands of 120 degrees, each ramp limited to 1.
std::array<int32_t, 3> ExactRampNumerators(int32_t h) {
  if (h < 85) return {std::min(85, 170 - 2 * h), std::min(85, 2 * h), 0};
  if (h < 170) return {0, std::min(85, 340 - 2 * h), std::min(85, 2 * h - 170)};
  return {std::min(85, 2 * h - 340), 0, std::min(85, 510 - 2 * h)};
}

// The floor of a channel's value for ramp k = 2a − 85 (see kernels/hsi_tables.h).
int32_t FloorOfRamp(int32_t k, int32_t s, int32_t i) {
  const int32_t n =
      i <= 127 ? i * (kRampDenominator + s * k) : kRampDenominator * i + (255 - i) * s * k;
  return n / kRampDenominator;
}

void FillTables(HsiByteTables& t) {
  for (int32_t max = 0; max < 256; ++max) {
    for (int32_t min = 0; min <= max; ++min) {
      const uint8_t rgb[3] = {static_cast<uint8_t>(max), static_cast<uint8_t>(min),
                              static_cast<uint8_t>(min)};
      uint8_t hsi[3];
      color::RGBtoHSI(hsi, rgb);
      t.saturationIntensity[static_cast<size_t>(max << 8 | min)] =
          static_cast<uint16_t>(hsi[1] | hsi[2] << 8);
    }
  }
  for (int32_t d = 1; d < 256; ++d) {
    for (int32_t x = 0; x <= d; ++x) {
      const int32_t numerator = 85 * x;
      const bool whole = x != 0 && numerator % (2 * d) == 0;
      t.hueStep[static_cast<size_t>(d << 8 | x)] =
          static_cast<uint8_t>(numerator / (2 * d) | (whole ? kWholeHue : 0));
    }
  }
  // Hue 0 has the ramps 1, 0, 0: its red and green bytes are those of the flat
  // ramps, to compare with the floor of their values.
  for (int32_t s = 0; s < 256; ++s) {
    for (int32_t i = 0; i < 256; ++i) {
      const uint8_t hsi[3] = {0, static_cast<uint8_t>(s), static_cast<uint8_t>(i)};
      uint8_t rgb[3];
      color::HSItoRGB(rgb, hsi);
      if (s == 0) t.grey[static_cast<size_t>(i)] = rgb[0];
      if (rgb[0] != FloorOfRamp(85, s, i) || rgb[1] != FloorOfRamp(-85, s, i)) {
        const auto pair = static_cast<uint32_t>(s << 8 | i);
        t.flatRampDiffers[pair >> 6] |= uint64_t{1} << (pair & 63);
      }
    }
  }
  for (int32_t h = 0; h < 256; ++h) {
    const std::array<int32_t, 3> a = ExactRampNumerators(h);
    HsiByteTables::HueRamps& ramps = t.ramps[static_cast<size_t>(h)];
    for (size_t c = 0; c < 3; ++c) {
      ramps.k[c] = 2 * a[c] - 85;
      ramps.checkWhole[c] = a[c] != 0 && a[c] != 85 ? 1 : 0;
    }
  }
}

}  // namespace

const HsiByteTables& HsiTables() {
  // Filled in place: the tables are too large for a stack temporary.
  static const HsiByteTables* const tables = [] {
    static HsiByteTables storage;
    FillTables(storage);
    return &storage;
  }();
  return *tables;
}

}  // namespace rx::kernels
