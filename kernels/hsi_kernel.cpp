#include "kernels/hsi_kernel.h"

#include "kernels/hsi_tables.h"
#include "color/conversions.h"

namespace rx::kernels {

namespace {

constexpr size_t kRun = 256;

void SetBits(std::array<uint32_t, 4096>& table, uint32_t pair, uint32_t bits) {
  table[pair >> 4] |= bits << ((pair & 15) * 2);
}

// Whether the double conversion puts a byte one below the floor of its exact
// value (it is never further off: the sweeps over every input check that).
uint32_t Below(int32_t floor, uint8_t actual) {
  const int32_t gap = floor - actual;
  return gap == 1 ? 1u : 0u;
}

// The pixel of a hue case, Min, d and |x| (max = Min + d): the case's largest
// channel, and the other two ordered by the sign of x.
std::array<uint8_t, 3> PixelOfCase(int32_t code, int32_t min, int32_t d, int32_t magnitude) {
  const auto lo = static_cast<uint8_t>(min), mid = static_cast<uint8_t>(min + magnitude),
             hi = static_cast<uint8_t>(min + d);
  const bool negative = (code & 1) != 0;
  switch (code / 2) {
    case 0:
      return {hi, negative ? lo : mid, negative ? mid : lo};  // x = G − B
    case 1:
      return {negative ? mid : lo, hi, negative ? lo : mid};  // x = B − R
    default:
      return {negative ? lo : mid, negative ? mid : lo, hi};  // x = R − G
  }
}

void FillWholeHues(HsiFloorCorrections& c) {
  int32_t pairs = 0;
  for (int32_t d = 1; d < 256; ++d) {
    const int32_t g = std::gcd(2 * d, 85);
    const int32_t spacing = 2 * d / g;
    c.wholeHueFirst[static_cast<size_t>(d)] = static_cast<uint16_t>(pairs);
    c.wholeHueSpacing[static_cast<size_t>(d)] = static_cast<uint8_t>(g > 1 ? spacing : 0);
    for (int32_t t = 1; t <= g / 2; ++t, ++pairs) {
      const int32_t magnitude = t * spacing;
      for (int32_t code = 0; code < kHueCases; ++code) {
        for (int32_t min = 0; min + d < 256; ++min) {
          const std::array<uint8_t, 3> rgb = PixelOfCase(code, min, d, magnitude);
          // Orders that tie two largest channels belong to another case.
          const HueCaseOf actual = ClassifyHue(rgb[0], rgb[1], rgb[2]);
          if (actual.code != code || actual.magnitude != magnitude) continue;
          uint8_t hsi[3];
          color::RGBtoHSI(hsi, rgb.data());
          const uint8_t bgr[3] = {rgb[2], rgb[1], rgb[0]};
          // WholeHue with the bit still 0 gives the exact hue.
          if (WholeHue(c, bgr) != hsi[0]) {
            const auto bit = static_cast<size_t>(((pairs * kHueCases) + code) * 256 + min);
            c.wholeHueBelow[bit >> 6] |= uint64_t{1} << (bit & 63);
          }
        }
      }
    }
  }
}

void FillCorrections(HsiFloorCorrections& c) {
  for (int32_t max = 0; max < 256; ++max) {
    for (int32_t min = 0; min <= max; ++min) {
      const uint8_t rgb[3] = {static_cast<uint8_t>(max), static_cast<uint8_t>(min),
                              static_cast<uint8_t>(min)};
      uint8_t hsi[3];
      color::RGBtoHSI(hsi, rgb);
      const int32_t d = max - min, sum = max + min;
      const int32_t span = sum < 255 ? sum : 510 - sum;
      const int32_t saturation = d == 0 ? 0 : 255 * d / span;
      SetBits(c.saturationIntensity, static_cast<uint32_t>(max << 8 | min),
              Below(saturation, hsi[1]) | Below(sum >> 1, hsi[2]) << 1);
    }
  }
  FillWholeHues(c);
  for (int32_t s = 0; s < 256; ++s) {
    for (int32_t i = 0; i < 256; ++i) {
      // Hue 0 has the ramps 1, 0, 0.
      const uint8_t hsi[3] = {0, static_cast<uint8_t>(s), static_cast<uint8_t>(i)};
      uint8_t rgb[3];
      color::HSItoRGB(rgb, hsi);
      const int32_t weighted = s * (i <= 127 ? i : 255 - i);
      const int32_t zero = (21675 * i - 85 * weighted) / 21675;
      const int32_t one = (21675 * i + 85 * weighted) / 21675;
      SetBits(c.flatRamps, static_cast<uint32_t>(s << 8 | i),
              Below(zero, rgb[1]) | Below(one, rgb[0]) << 1);
    }
  }
}

template <bool Reversed>
RX_KERNEL_INLINE void RgbToHsiKernel(const uint8_t* rgb, uint8_t* hsi, size_t count) {
  constexpr int kR = kRedAt<Reversed>, kB = 2 - kR;
  constexpr int kH = kHueAt<Reversed>, kI = 2 - kH;
  const HsiFloorCorrections& c = HsiCorrections();
  alignas(32) int32_t h[kRun], s[kRun], i[kRun];
  alignas(32) uint8_t whole[kRun];
  for (size_t x = 0; x < count; x += kRun, rgb += 3 * kRun, hsi += 3 * kRun) {
    const auto n = static_cast<int64_t>(std::min<size_t>(kRun, count - x));
    RgbToHsiPass<Reversed>(c, rgb, h, s, i, whole, n);
    ForEachFlagged(whole, n, [&](int64_t j) {
      const uint8_t* p = rgb + 3 * j;
      h[j] = WholeHueOf(c, p[kR], p[1], p[kB]);
    });
    // Every byte of the run is read by now: `hsi` may be `rgb`.
    for (int64_t j = 0; j < n; ++j) {
      hsi[3 * j + kH] = static_cast<uint8_t>(h[j]);
      hsi[3 * j + 1] = static_cast<uint8_t>(s[j]);
      hsi[3 * j + kI] = static_cast<uint8_t>(i[j]);
    }
  }
}

template <bool Reversed>
RX_KERNEL_INLINE void HsiToRgbKernel(const uint8_t* hsi, uint8_t* rgb, size_t count) {
  constexpr int kR = kRedAt<Reversed>, kB = 2 - kR;
  constexpr int kH = kHueAt<Reversed>, kI = 2 - kH;
  const HsiFloorCorrections& c = HsiCorrections();
  alignas(32) int32_t h[kRun], s[kRun], i[kRun], r[kRun], g[kRun], b[kRun];
  alignas(32) uint8_t flagged[kRun];
  for (size_t x = 0; x < count; x += kRun, hsi += 3 * kRun, rgb += 3 * kRun) {
    const auto n = static_cast<int64_t>(std::min<size_t>(kRun, count - x));
    for (int64_t j = 0; j < n; ++j) {
      h[j] = hsi[3 * j + kH];
      s[j] = hsi[3 * j + 1];
      i[j] = hsi[3 * j + kI];
    }
    HsiToRgbPass(c, h, s, i, r, g, b, flagged, n);
    for (int64_t j = 0; j < n; ++j) {
      rgb[3 * j + kR] = static_cast<uint8_t>(r[j]);
      rgb[3 * j + 1] = static_cast<uint8_t>(g[j]);
      rgb[3 * j + kB] = static_cast<uint8_t>(b[j]);
    }
    // From the triples kept aside: `rgb` may be `hsi`, whose bytes are gone.
    ForEachFlagged(flagged, n, [&](int64_t j) {
      const uint8_t triple[3] = {static_cast<uint8_t>(h[j]), static_cast<uint8_t>(s[j]),
                                 static_cast<uint8_t>(i[j])};
      uint8_t exact[3];
      color::HSItoRGB(exact, triple);
      rgb[3 * j + kR] = exact[0];
      rgb[3 * j + 1] = exact[1];
      rgb[3 * j + kB] = exact[2];
    });
  }
}

// Each kernel's baseline and AVX2 builds, from the one source above.
template <bool Reversed>
void BaselineRgbToHsi(const uint8_t* rgb, uint8_t* hsi, size_t n) {
  RgbToHsiKernel<Reversed>(rgb, hsi, n);
}
template <bool Reversed>
RX_TARGET_AVX2 void Avx2RgbToHsi(const uint8_t* rgb, uint8_t* hsi, size_t n) {
  RgbToHsiKernel<Reversed>(rgb, hsi, n);
}
template <bool Reversed>
void BaselineHsiToRgb(const uint8_t* hsi, uint8_t* rgb, size_t n) {
  HsiToRgbKernel<Reversed>(hsi, rgb, n);
}
template <bool Reversed>
RX_TARGET_AVX2 void Avx2HsiToRgb(const uint8_t* hsi, uint8_t* rgb, size_t n) {
  HsiToRgbKernel<Reversed>(hsi, rgb, n);
}

}  // namespace

void FillShiftedPairs(ShiftedPairs& pairs, int32_t saturationDelta, int32_t intensityDelta) {
  const HsiByteTables& tables = HsiTables();
  const HsiFloorCorrections& c = HsiCorrections();
  for (int32_t max = 0; max < 256; ++max) {
    for (int32_t min = 0; min <= max; ++min) {
      const uint32_t si = tables.saturationIntensity[static_cast<size_t>(max << 8 | min)];
      const int32_t s = std::clamp(static_cast<int32_t>(si & 0xFF) + saturationDelta, 0, 255);
      const int32_t i = std::clamp(static_cast<int32_t>(si >> 8) + intensityDelta, 0, 255);
      const uint32_t below = CorrectionBits(c.flatRamps, static_cast<uint32_t>(s << 8 | i));
      pairs.entries[static_cast<size_t>(PairIndex(max, min))] =
          static_cast<uint32_t>(i) | static_cast<uint32_t>(WeightOf(s, i)) << 8 |
          (below & 1) << 23 | (below >> 1) << 24;
    }
  }
}

const HsiFloorCorrections& HsiCorrections() {
  static const HsiFloorCorrections* const corrections = [] {
    static HsiFloorCorrections storage;
    FillCorrections(storage);
    return &storage;
  }();
  return *corrections;
}

HsiRunFn RgbToHsiRun(bool reversed, simd::Level level) {
  if (level >= simd::Level::kAvx2) return reversed ? &Avx2RgbToHsi<true> : &Avx2RgbToHsi<false>;
  return reversed ? &BaselineRgbToHsi<true> : &BaselineRgbToHsi<false>;
}

HsiRunFn HsiToRgbRun(bool reversed, simd::Level level) {
  if (level >= simd::Level::kAvx2) return reversed ? &Avx2HsiToRgb<true> : &Avx2HsiToRgb<false>;
  return reversed ? &BaselineHsiToRgb<true> : &BaselineHsiToRgb<false>;
}

}  // namespace rx::kernels
