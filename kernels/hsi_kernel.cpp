/*
 * Builds the two lookup tables of the HSI kernel from the double conversions and picks the run for
 * a direction, byte order and level. A run asks for its table when it starts, so the first run in
 * a direction pays for the fill and later ones share the result read-only.
 */
#include "kernels/hsi_kernel.h"

#include <cstring>

#include "color/conversions.h"
#include "kernels/pixel_spans.h"
#if RX_SIMD_X86
#include "kernels/wide_lanes.h"
#endif

namespace rx::kernels {

namespace {

void FillSaturationIntensity(HsiTable& t) {
  for (int32_t max = 0; max < 256; ++max) {
    // Only indices with min <= max are filled, the only ones a pixel can form; the rest stay zero.
    // Max 200 and min 100 go to entry 51300.
    for (int32_t min = 0; min <= max; ++min) {
      const uint8_t rgb[3] = {static_cast<uint8_t>(max), static_cast<uint8_t>(min),
                              static_cast<uint8_t>(min)};
      uint8_t hsi[3];
      color::RGBtoHSI(hsi, rgb);
      t[static_cast<size_t>(max << 8 | min)] = static_cast<uint16_t>(hsi[1] | hsi[2] << 8);
    }
  }
}

void FillEnds(HsiTable& t) {
  for (int32_t s = 0; s < 256; ++s) {
    for (int32_t i = 0; i < 256; ++i) {
      // Hue byte 0 has the ramps 1, 0, 0.
      const uint8_t hsi[3] = {0, static_cast<uint8_t>(s), static_cast<uint8_t>(i)};
      uint8_t rgb[3];
      color::HSItoRGB(rgb, hsi);
      // Green has ramp 0 and goes in the low byte, red has ramp 1 and goes in the high byte;
      // HsiToRgb8 unpacks them in that order.
      t[static_cast<size_t>(s << 8 | i)] = static_cast<uint16_t>(rgb[1] | rgb[0] << 8);
    }
  }
}

// The kernel's blocks, once for each level (baseline::, avx2::).
#include "kernels/hsi_blocks_per_level.h"

template <bool ToHsi>
HsiRunFn RunOf(bool reversed, simd::Level level) {
  constexpr PixelOrder kModel = PixelOrder::kModel, kReversed = PixelOrder::kReversed;
#if RX_SIMD_X86
  // The comparison is an ordering, so levels above AVX2 also get this build.
  if (level >= simd::Level::kAvx2)
    return reversed ? &avx2::HsiSpan<ToHsi, kReversed> : &avx2::HsiSpan<ToHsi, kModel>;
#else
  (void)level;
#endif
  return reversed ? &baseline::HsiSpan<ToHsi, kReversed> : &baseline::HsiSpan<ToHsi, kModel>;
}

}  // namespace

// Filled in place: the tables are too large for a stack temporary.
const HsiTable& HsiSaturationIntensity() {
  static const HsiTable* const table = [] {
    static HsiTable storage;
    FillSaturationIntensity(storage);
    return &storage;
  }();
  return *table;
}

const HsiTable& HsiEnds() {
  static const HsiTable* const table = [] {
    static HsiTable storage;
    FillEnds(storage);
    return &storage;
  }();
  return *table;
}

HsiRunFn RgbToHsiRun(bool reversed, simd::Level level) { return RunOf<true>(reversed, level); }
HsiRunFn HsiToRgbRun(bool reversed, simd::Level level) { return RunOf<false>(reversed, level); }

}  // namespace rx::kernels
