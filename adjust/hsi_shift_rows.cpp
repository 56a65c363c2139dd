// The fast rows of hue/saturation and colour replacement. On images large enough
// for the call's pair table (see Prepare), the AVX2 build runs the vectorised
// passes of kernels/hsi_kernel.h over runs of pixels; otherwise the rows go pixel by pixel
// through the byte tables of kernels/hsi_tables.h. Both give the per-pixel steps' bytes.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "kernels/hsi_tables.h"
#include "kernels/hsi_kernel.h"
#include "adjust/hsi_shift_steps.h"

namespace rx::adjust {

using namespace kernels;  // the span table, the colour-space ids and the HSI kernel

namespace {

constexpr int64_t kRun = 256;

// Shifts a dialog may leave far outside the checked ranges take the baseline
// rows, whose arithmetic is 64-bit; the wide passes work in 32 bits.
bool FitsWideArithmetic(const HsiShift& shift) {
  constexpr int64_t kLimit = int64_t{1} << 20;
  const auto small = [](int64_t v) { return v > -kLimit && v < kLimit; };
  return small(shift.hueStep) && small(shift.saturationDelta) && small(shift.intensityDelta);
}

// ---- Baseline ---------------------------------------------------------------------

// The pixel's bytes shifted through HSI, or left as they are when `selected`
// says no to its hue.
template <class Selected>
RX_KERNEL_INLINE void ShiftPixel(const HsiByteTables& tables, const HsiShift& shift,
                                 const Selected& selected, const uint8_t* in, uint8_t* out) {
  const uint8_t rgb[3] = {in[2], in[1], in[0]};
  uint8_t hsi[3];
  RgbToHsiBytes(tables, rgb, hsi);
  uint8_t result[3] = {rgb[0], rgb[1], rgb[2]};
  if (selected(hsi[0])) {
    shift.Apply(hsi);
    HsiToRgbBytes(tables, hsi, result);
  }
  out[0] = result[2];
  out[1] = result[1];
  out[2] = result[0];
}

// ---- AVX2 ---------------------------------------------------------------------------

// Selection by hue range, on the pixel's true hue byte.
struct HueSelection {
  uint32_t lo, hi;
  RX_KERNEL_INLINE int32_t operator()(int32_t hue, const uint8_t*) const {
    const auto h = static_cast<uint32_t>(hue);
    return lo <= hi ? (lo <= h) & (h <= hi) : (h <= hi) | (h >= lo);
  }
};

// Selection by the colour box, on the pixel's bytes.
struct BoxSelection {
  ColorBox box;
  RX_KERNEL_INLINE int32_t operator()(int32_t, const uint8_t* bgr) const {
    const int32_t b = bgr[0], g = bgr[1], r = bgr[2];
    return (box.blueLo <= b) & (b <= box.blueHi) & (box.greenLo <= g) & (g <= box.greenHi) &
           (box.redLo <= r) & (r <= box.redHi);
  }
};

// From BGR bytes: each pixel's hue byte, its (Max, Min) pair index, and whether
// its hue quotient is whole.
RX_KERNEL_INLINE void HuePass(const uint8_t* __restrict bgr, int32_t* __restrict hue,
                              int32_t* __restrict pair, uint8_t* __restrict whole, int64_t n) {
  for (int64_t j = 0; j < n; ++j) {
    const int32_t b = bgr[3 * j], g = bgr[3 * j + 1], r = bgr[3 * j + 2];
    const int32_t max = std::max(std::max(r, g), b), min = std::min(std::min(r, g), b);
    const HueOfPixel h = HueOf(r, g, b, max, min);
    hue[j] = h.hue;
    pair[j] = PairIndex(max, min);
    whole[j] = static_cast<uint8_t>(h.whole);
  }
}

// Each pixel's hue moved by the step (as HsiShift::Apply, in 32 bits; hue keeps
// the shifted byte) and, where the pixel is selected, the B, G, R of the shifted
// triple written out (its shifted S and I come from the call's pair table); the
// source's bytes elsewhere. flagged[j] as RgbOf has it, for selected pixels.
template <class Selection>
RX_KERNEL_INLINE void ShiftPass(const Selection& select, int32_t hueStep,
                                const uint32_t* __restrict pairEntries,
                                const uint8_t* __restrict bgr, int32_t* __restrict hue,
                                const int32_t* __restrict pair, uint8_t* __restrict flagged,
                                uint8_t* __restrict out, int64_t n) {
  for (int64_t j = 0; j < n; ++j) {
    const int32_t selected = select(hue[j], bgr + 3 * j);
    int32_t h = hue[j] + hueStep;
    h = h < 0 ? h + 255 : h;
    h = h > 255 ? h - 255 : h;
    h &= 0xFF;  // the byte a dialog's out-of-range step leaves
    hue[j] = h;
    const auto entry = static_cast<int32_t>(pairEntries[pair[j]]);
    const RgbOfTriple rgb =
        RgbOf(h, entry & 0xFF, (entry >> 8) & 0x7FFF, (entry >> 23) & 1, (entry >> 24) & 1);
    const int32_t keep = selected - 1;  // all ones where not selected
    out[3 * j] = static_cast<uint8_t>((bgr[3 * j] & keep) | (rgb.b & ~keep));
    out[3 * j + 1] = static_cast<uint8_t>((bgr[3 * j + 1] & keep) | (rgb.g & ~keep));
    out[3 * j + 2] = static_cast<uint8_t>((bgr[3 * j + 2] & keep) | (rgb.r & ~keep));
    flagged[j] = static_cast<uint8_t>(rgb.flagged & selected);
  }
}

template <class Selection>
RX_KERNEL_INLINE void WideRows(const Selection& select, const HsiShift& shift,
                               const ShiftedPairs& pairs, const uint8_t* in, uint8_t* out,
                               int64_t width) {
  const HsiFloorCorrections& c = HsiCorrections();
  const HsiByteTables& tables = HsiTables();
  const auto hueStep = static_cast<int32_t>(shift.hueStep);
  alignas(32) int32_t h[kRun], pair[kRun];
  alignas(32) uint8_t whole[kRun], flagged[kRun];
  for (int64_t x = 0; x < width; x += kRun, in += 3 * kRun, out += 3 * kRun) {
    const int64_t n = std::min(kRun, width - x);
    HuePass(in, h, pair, whole, n);
    ForEachFlagged(whole, n, [&](int64_t j) { h[j] = WholeHue(c, in + 3 * j); });
    ShiftPass(select, hueStep, pairs.entries.data(), in, h, pair, flagged, out, n);
    // The double conversion of the shifted triple where the passes leave the
    // bytes to it (flagged is only kept for selected pixels).
    ForEachFlagged(flagged, n, [&](int64_t j) {
      const uint8_t* bgr = in + 3 * j;
      const uint32_t max = std::max({bgr[0], bgr[1], bgr[2]});
      const uint32_t min = std::min({bgr[0], bgr[1], bgr[2]});
      const uint8_t hsi[3] = {
          static_cast<uint8_t>(h[j]),
          static_cast<uint8_t>(std::clamp<int64_t>(
              (tables.saturationIntensity[max << 8 | min] & 0xFF) + shift.saturationDelta, 0, 255)),
          static_cast<uint8_t>(pairs.entries[static_cast<uint32_t>(pair[j])])};
      uint8_t rgb[3];
      color::HSItoRGB(rgb, hsi);
      out[3 * j] = rgb[2];
      out[3 * j + 1] = rgb[1];
      out[3 * j + 2] = rgb[0];
    });
  }
}

RX_TARGET_AVX2 void WideHueSaturationRow(const HueSaturationStep& step, const uint8_t* in,
                                                uint8_t* out, int64_t width) {
  WideRows(HueSelection{step.range.lo, step.range.hi}, step.shift, *step.shiftedPairs, in, out,
           width);
}

// Colour replacement often selects few pixels: a run where at most a quarter lie
// in the box takes them one by one and copies the rest.
RX_TARGET_AVX2 void WideReplaceColorRow(const ReplaceColorStep& step, const uint8_t* in,
                                               uint8_t* out, int64_t width) {
  const BoxSelection select{step.box};
  const HsiByteTables& tables = HsiTables();
  alignas(32) uint8_t inBox[kRun];
  for (int64_t x = 0; x < width; x += kRun, in += 3 * kRun, out += 3 * kRun) {
    const int64_t n = std::min(kRun, width - x);
    int32_t count = 0;
    for (int64_t j = 0; j < n; ++j) {
      inBox[j] = static_cast<uint8_t>(select(0, in + 3 * j));
      count += inBox[j];
    }
    if (4 * int64_t{count} > n) {
      WideRows(select, step.shift, *step.shiftedPairs, in, out, n);
      continue;
    }
    std::memcpy(out, in, static_cast<size_t>(3 * n));
    ForEachFlagged(inBox, n, [&](int64_t j) {
      ShiftPixel(
          tables, step.shift, [](uint8_t) { return true; }, in + 3 * j, out + 3 * j);
    });
  }
}

// Building the pair table takes about 0.1 ms, what the vector rows gain over
// the pixel-by-pixel path on some 12 000 pixels; from 2^14 pixels (128 x 128)
// up it pays for itself.
constexpr int64_t kPairTableMinimumPixels = int64_t{1} << 14;

// The call's pair table, or null when the image is too small for it, the
// arithmetic too narrow or the memory not there (the rows then go pixel by pixel).
std::unique_ptr<const ShiftedPairs> PairTableFor(const HsiShift& shift, int64_t pixels) {
  if (pixels < kPairTableMinimumPixels || !simd::Avx2Active() || !FitsWideArithmetic(shift))
    return nullptr;
  auto* pairs = new (std::nothrow) ShiftedPairs;
  if (pairs != nullptr) {
    FillShiftedPairs(*pairs, static_cast<int32_t>(shift.saturationDelta),
                     static_cast<int32_t>(shift.intensityDelta));
  }
  return std::unique_ptr<const ShiftedPairs>(pairs);
}

}  // namespace

void HueSaturationStep::Prepare(int64_t pixels) { shiftedPairs = PairTableFor(shift, pixels); }

void ReplaceColorStep::Prepare(int64_t pixels) { shiftedPairs = PairTableFor(shift, pixels); }

namespace {

void ByteHueSaturationRow(const HueSaturationStep& step, const uint8_t* in, uint8_t* out,
                          int64_t width) {
  const HsiByteTables& tables = HsiTables();
  const auto selected = [&step](uint8_t hue) { return step.range.Contains(hue); };
  for (int64_t x = 0; x < width; ++x, in += 3, out += 3)
    ShiftPixel(tables, step.shift, selected, in, out);
}

void ByteReplaceColorRow(const ReplaceColorStep& step, const uint8_t* in, uint8_t* out,
                         int64_t width) {
  const HsiByteTables& tables = HsiTables();
  for (int64_t x = 0; x < width; ++x, in += 3, out += 3) {
    if (!step.box.Contains(in)) {
      out[0] = in[0];
      out[1] = in[1];
      out[2] = in[2];
      continue;
    }
    ShiftPixel(
        tables, step.shift, [](uint8_t) { return true; }, in, out);
  }
}

}  // namespace

// The vectorised passes need the call's pair table (see Prepare).
FastRow<HueSaturationStep> HueSaturationStep::RowAt(simd::Level level) const {
  if (shiftedPairs != nullptr && level >= simd::Level::kAvx2) return &WideHueSaturationRow;
  return &ByteHueSaturationRow;
}

FastRow<ReplaceColorStep> ReplaceColorStep::RowAt(simd::Level level) const {
  if (shiftedPairs != nullptr && level >= simd::Level::kAvx2) return &WideReplaceColorRow;
  return &ByteReplaceColorRow;
}

}  // namespace rx::adjust
