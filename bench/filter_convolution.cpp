// ColorConvolutionW for every filter kind and size on a 4096 × 4096 24-bit
// photo-like image (gradients, noise and hard edges, seeded), filtered in place
// (the ring is the only block made per run) and, for one kind per size, into a
// new block, and a few on the baseline build of the row loops (the level capped
// at baseline). The time_per_pixel counter reads in seconds per pixel (3.2n =
// 3.2 ns).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "simd/dispatch.h"
#include "rastellox/platform.h"
#include "rastellox/rastellox.h"
#include "support/bench_image.h"

namespace {

constexpr int kSide = 4096;
constexpr double kPixels = double(kSide) * double(kSide);

constexpr uint32_t kCardSeed = 20240611;

HGLOBAL Photo() {
  static HGLOBAL photo = rxbench::GradientCardDib(kSide, 24, kCardSeed);
  return photo;
}

void SetPerPixel(benchmark::State& state) {
  state.counters["time_per_pixel"] = benchmark::Counter(
      kPixels, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// A caller kernel of each size with every coefficient in use and no two kernel
// rows alike, so the general engine does all size² products.
std::vector<short> CallerKernel(int size) {
  std::vector<short> list(size_t(size * size) + 1);
  for (int n = 0; n < size * size; ++n) list[size_t(n)] = short((n * 7 + 3) % 9 - 4);
  list[size_t(size / 2 * size + size / 2)] = 40;  // the centre
  list.back() = 0;                                // divisor: the coefficient sum
  return list;
}

void Convolve(benchmark::State& state, WORD kind, WORD size, UINT createNew,
              bool wide = true) {
  const rx::simd::Level previous =
      rx::simd::LimitLevel(wide ? rx::simd::Level::kAvx512 : rx::simd::Level::kBaseline);
  HGLOBAL photo = Photo();
  std::vector<short> kernel = CallerKernel(size);
  for (auto _ : state) {
    UINT status = 0;
    HGLOBAL result = ColorConvolutionW(photo, createNew, 1, kind, size, nullptr, kernel.data(),
                                       &status, 0, nullptr);
    if (result == nullptr || status != 0) state.SkipWithError("the filter failed");
    if (result != photo) GlobalFree(result);
    benchmark::DoNotOptimize(result);
  }
  rx::simd::LimitLevel(previous);
  SetPerPixel(state);
}

#define RX_FILTER_BENCH(name, kind, size, createNew)                                        \
  void name(benchmark::State& state) { Convolve(state, kind, size, createNew); }            \
  BENCHMARK(name)->Unit(benchmark::kMillisecond)

RX_FILTER_BENCH(CallerKernel3, 1, 3, 0);
RX_FILTER_BENCH(CallerKernel5, 1, 5, 0);
RX_FILTER_BENCH(CallerKernel7, 1, 7, 0);
RX_FILTER_BENCH(Average3, 3, 3, 0);
RX_FILTER_BENCH(Average5, 3, 5, 0);
RX_FILTER_BENCH(Average7, 3, 7, 0);
RX_FILTER_BENCH(Blur3, 4, 3, 0);
RX_FILTER_BENCH(Blur5, 4, 5, 0);
RX_FILTER_BENCH(Sharpen3, 5, 3, 0);
RX_FILTER_BENCH(Sharpen5, 5, 5, 0);
RX_FILTER_BENCH(SharpenMore3, 6, 3, 0);
RX_FILTER_BENCH(SharpenMore5, 6, 5, 0);
RX_FILTER_BENCH(Average3NewBlock, 3, 3, 1);
RX_FILTER_BENCH(CallerKernel7NewBlock, 1, 7, 1);

#define RX_FILTER_BASELINE_BENCH(name, kind, size)                                   \
  void name(benchmark::State& state) { Convolve(state, kind, size, 0, false); }      \
  BENCHMARK(name)->Unit(benchmark::kMillisecond)

RX_FILTER_BASELINE_BENCH(Blur3Baseline, 4, 3);
RX_FILTER_BASELINE_BENCH(Sharpen5Baseline, 5, 5);
RX_FILTER_BASELINE_BENCH(CallerKernel7Baseline, 1, 7);

}  // namespace
