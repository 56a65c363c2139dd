// The colour adjustments on a 4096 × 4096 24-bit photo-like image (gradients,
// noise and hard edges, seeded). The time_per_pixel counter reads in seconds per
// pixel (2.5n = 2.5 ns). "progress" runs show the progress dialog (ticks per five
// columns).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "simd/dispatch.h"
#include "rastellox/platform.h"
#include "rastellox/rastellox.h"
#include "support/bench_image.h"

namespace {

constexpr int kSide = 4096;

constexpr uint32_t kCardSeed = 20240601;

HGLOBAL Image() {
  static HGLOBAL image = rxbench::GradientCardDib(kSide, 24, kCardSeed);
  return image;
}

// range(0): progress shown; range(1): the plain per-pixel path instead of the
// fast rows (the library's own before-and-after, in one run).
template <class Call>
void Run(benchmark::State& state, Call call) {
  const bool plain = state.range(1) != 0;
  const rx::simd::Level previous =
      rx::simd::LimitLevel(plain ? rx::simd::Level::kPlain : rx::simd::Level::kAvx512);
  if (state.range(0) != 0) {
    INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
  }
  const UINT uiMode = state.range(0) != 0 ? 1u : 0u;
  HGLOBAL source = Image();
  for (auto _ : state) {
    HGLOBAL result = call(source, uiMode);
    if (result == nullptr) {
      state.SkipWithError("the adjustment failed");
      break;
    }
    benchmark::DoNotOptimize(result);
    GlobalFree(result);
  }
  rx::simd::LimitLevel(previous);
  const double pixels = double(kSide) * kSide;
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * pixels));
  state.counters["time_per_pixel"] = benchmark::Counter(
      pixels, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Desaturate(benchmark::State& state) {
  Run(state, [](HGLOBAL h, UINT m) { return Desaturate(h, m, nullptr); });
}
void BM_GammaCorrection(benchmark::State& state) {
  Run(state, [](HGLOBAL h, UINT m) { return GammaCorrection(h, 45, 180, 300, m, nullptr); });
}
void BM_ColorCMYKLevels(benchmark::State& state) {
  Run(state, [](HGLOBAL h, UINT m) { return ColorCMYKLevels(h, 14, -30, 60, -20, m, nullptr); });
}
void BM_ColorHueSaturation(benchmark::State& state) {
  Run(state,
      [](HGLOBAL h, UINT m) { return ColorHueSaturation(h, 90, 40, -20, 0, 0, m, nullptr); });
}
void BM_ReplaceColor(benchmark::State& state) {
  Run(state, [](HGLOBAL h, UINT m) {
    return ReplaceColor(h, RastelloColor{60, 120, 160}, RastelloTolerance{60, 60, 60}, 142, -60, 25,
                        m, nullptr);
  });
}
void BM_ColorBrightnessContrast(benchmark::State& state) {
  Run(state, [](HGLOBAL h, UINT) { return ColorBrightnessContrast(h, -33, 37, 0); });
}

// The floor under every adjustment: a fresh zero-filled block of the image's
// size (as each result is) with the image copied into it, then freed.
void BM_ResultBlockFloor(benchmark::State& state) {
  HGLOBAL source = Image();
  const SIZE_T bytes = GlobalSize(source);
  const auto* in = static_cast<const uint8_t*>(GlobalLock(source));
  for (auto _ : state) {
    HGLOBAL result = GlobalAlloc(GHND, bytes);
    auto* out = static_cast<uint8_t*>(GlobalLock(result));
    std::memcpy(out, in, bytes);
    benchmark::DoNotOptimize(out);
    GlobalUnlock(result);
    GlobalFree(result);
  }
  GlobalUnlock(source);
  const double pixels = double(kSide) * kSide;
  state.counters["time_per_pixel"] = benchmark::Counter(
      pixels, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ResultBlockFloor)->Unit(benchmark::kMillisecond);

#define RX_ADJUST_BENCH(fn)             \
  BENCHMARK(fn)                         \
      ->ArgNames({"progress", "plain"}) \
      ->Args({0, 0})                    \
      ->Args({1, 0})                    \
      ->Args({0, 1})                    \
      ->Args({1, 1})                    \
      ->Unit(benchmark::kMillisecond)
RX_ADJUST_BENCH(BM_Desaturate);
RX_ADJUST_BENCH(BM_GammaCorrection);
RX_ADJUST_BENCH(BM_ColorCMYKLevels);
RX_ADJUST_BENCH(BM_ColorHueSaturation);
RX_ADJUST_BENCH(BM_ReplaceColor);
BENCHMARK(BM_ColorBrightnessContrast)
    ->ArgNames({"progress", "plain"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
