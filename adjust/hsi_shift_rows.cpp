// The fast rows of hue/saturation and colour replacement: eight pixels at a time
// through the HSI kernel's blocks (kernels/hsi_blocks.h), the same kernel as the
// conversions between RGB and HSI, at the baseline and the AVX2 level. On images
// large enough for it (see Prepare), a table made for the call gives each
// (Max, Min) pair's shifted S and I and their ends at once. Both give the
// per-pixel steps' bytes.
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>

#include "adjust/hsi_shift_steps.h"
#include "kernels/hsi_kernel.h"
#include "kernels/pixel_spans.h"
#if RX_SIMD_X86
#include "kernels/wide_lanes.h"
#endif

namespace rx::adjust {

using namespace kernels;  // the pixel orders and the HSI kernel

namespace {

// HsiShift in 32-bit lanes, with the same bytes for every value a dialog may
// leave: a hue step beyond ±255 takes one or the other correction for every hue
// byte, so it only matters modulo 256 (kept in 256..511 or -511..-256), and a
// delta beyond ±255 clamps every byte as ±255 does.
struct LaneShift {
  int32_t hueStep, saturationDelta, intensityDelta;
};

int32_t LaneHueStep(int64_t step) {
  if (step >= -255 && step <= 255) return static_cast<int32_t>(step);
  const auto u = static_cast<uint64_t>(step);
  if (step < 0) return -256 - static_cast<int32_t>((static_cast<uint64_t>(-256) - u) & 255);
  return 256 + static_cast<int32_t>((u - 256) & 255);
}

int32_t LaneDelta(int64_t delta) {
  return static_cast<int32_t>(std::clamp<int64_t>(delta, -255, 255));
}

LaneShift LaneShiftOf(const HsiShift& shift) {
  return {LaneHueStep(shift.hueStep), LaneDelta(shift.saturationDelta),
          LaneDelta(shift.intensityDelta)};
}

// HueRange::Contains for hue bytes: bounds beyond 255 compare with every byte as
// 256 does, and whether the range wraps is decided on the bounds as given.
struct HueWindow {
  int32_t lo, hi;
  bool wraps;
};

HueWindow WindowOf(const HueRange& range) {
  return {static_cast<int32_t>(std::min<uint32_t>(range.lo, 256)),
          static_cast<int32_t>(std::min<uint32_t>(range.hi, 256)), range.lo > range.hi};
}

struct ShiftRowParams {
  LaneShift shift;
  HueWindow window;
  ColorBox box;
  const ShiftedPairs* pairs;
};

ShiftRowParams ParamsOf(const HueSaturationStep& step) {
  return {LaneShiftOf(step.shift), WindowOf(step.range), {}, step.shiftedPairs.get()};
}

ShiftRowParams ParamsOf(const ReplaceColorStep& step) {
  return {LaneShiftOf(step.shift), {}, step.box, step.shiftedPairs.get()};
}

// The rows, once for each level (baseline::, avx2::).
#define RX_HSI_MORE_BLOCKS "adjust/hsi_shift_blocks.h"
#include "kernels/hsi_blocks_per_level.h"

void FillShiftedPairs(ShiftedPairs& pairs, const LaneShift& shift) {
  const HsiTable& saturationIntensity = HsiSaturationIntensity();
  const HsiTable& ends = HsiEnds();
  for (int32_t max = 0; max < 256; ++max) {
    for (int32_t min = 0; min <= max; ++min) {
      const auto pair = static_cast<size_t>(max << 8 | min);
      const uint32_t si = saturationIntensity[pair];
      const int32_t s = std::clamp(static_cast<int32_t>(si & 0xFF) + shift.saturationDelta, 0, 255);
      const int32_t i = std::clamp(static_cast<int32_t>(si >> 8) + shift.intensityDelta, 0, 255);
      pairs.entries[pair] =
          static_cast<uint32_t>(s | i << 8) | uint32_t{ends[static_cast<size_t>(s << 8 | i)]} << 16;
    }
  }
}

// Building the pair table costs about what the rows gain from it on some ten
// thousand pixels; from 2^14 pixels (128 x 128) up it pays for itself.
constexpr int64_t kPairTableMinimumPixels = int64_t{1} << 14;

// The call's pair table, or null when the image is too small for it or the
// memory not there (the rows then look up S, I and their ends themselves).
std::unique_ptr<const ShiftedPairs> PairTableFor(const HsiShift& shift, int64_t pixels) {
  if (pixels < kPairTableMinimumPixels) return nullptr;
  auto* pairs = new (std::nothrow) ShiftedPairs;
  if (pairs != nullptr) FillShiftedPairs(*pairs, LaneShiftOf(shift));
  return std::unique_ptr<const ShiftedPairs>(pairs);
}

}  // namespace

void HueSaturationStep::Prepare(int64_t pixels) { shiftedPairs = PairTableFor(shift, pixels); }

void ReplaceColorStep::Prepare(int64_t pixels) { shiftedPairs = PairTableFor(shift, pixels); }

FastRow<HueSaturationStep> HueSaturationStep::RowAt(simd::Level level) const {
#if RX_SIMD_X86
  if (level >= simd::Level::kAvx2) return &avx2::HueSaturationRow;
#else
  (void)level;
#endif
  return &baseline::HueSaturationRow;
}

FastRow<ReplaceColorStep> ReplaceColorStep::RowAt(simd::Level level) const {
#if RX_SIMD_X86
  if (level >= simd::Level::kAvx2) return &avx2::ReplaceColorRow;
#else
  (void)level;
#endif
  return &baseline::ReplaceColorRow;
}

}  // namespace rx::adjust
