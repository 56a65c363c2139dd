// CMYK levels: every pixel goes to CMYK with the byte form of the conversion, each
// ink is scaled by a factor set from a percentage level, and the pixel comes back
// to RGB the same way.
#pragma once

#include <array>
#include <cstdint>

#include "adjust/fast_row.h"
#include "color/conversions.h"

namespace rx::adjust {

inline constexpr int32_t kMinLevel = -100;
inline constexpr int32_t kMaxLevel = 100;

// The factor of a level p: p / 100 + 1 for p ≥ 0, (p + 100) / 100 for p < 0. The
// two forms differ in the last bit for some p (14 / 100 + 1 lies above 1.14,
// 114 / 100 below it), which changes truncated results; keep each as written.
double LevelFactor(int32_t level);

// truncate(b × factor) toward zero, then limited to 0..255, for every ink byte b.
// Any factor is accepted (a dialog may leave one outside 0..2, or NaN, which
// gives 0).
std::array<uint8_t, 256> InkScaleTable(double factor);

struct CmykLevelsStep {
  std::array<uint8_t, 256> cyan, magenta, yellow, black;

  void operator()(const uint8_t* in, uint8_t* out) const {
    const uint8_t rgb[3] = {in[2], in[1], in[0]};
    const uint32_t cmyk = color::RGBtoCMYK(rgb);
    const uint8_t scaled[4] = {cyan[cmyk & 0xFF], magenta[(cmyk >> 8) & 0xFF],
                               yellow[(cmyk >> 16) & 0xFF], black[cmyk >> 24]};
    uint8_t back[3];
    color::CMYKtoRGB(back, scaled);
    out[0] = back[2];
    out[1] = back[1];
    out[2] = back[0];
  }

  // The fast rows at `level`, with the same bytes (see cmyk_levels_rows.cpp).
  FastRow<CmykLevelsStep> RowAt(simd::Level level) const;
};

}  // namespace rx::adjust
