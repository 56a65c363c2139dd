// The 72 per-pixel conversions over a 4096 × 4096 buffer of seeded random pixels,
// each kernel inlined into the loop as image code uses it. Reports ns per pixel.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "color/conversions.h"

namespace {

constexpr size_t kSide = 4096;
constexpr size_t kPixels = kSide * kSide;

// 4 bytes per pixel so that CMYK sources read from the same buffer.
const std::vector<uint8_t>& Source() {
  static const std::vector<uint8_t> bytes = [] {
    std::vector<uint8_t> b(kPixels * 4);
    std::mt19937 rng(4096);
    for (auto& v : b) v = static_cast<uint8_t>(rng());
    return b;
  }();
  return bytes;
}

void ReportPerPixel(benchmark::State& state) {
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kPixels));
  // An inverted rate: seconds per pixel, shown with an SI prefix (n).
  state.counters["per_px"] = benchmark::Counter(
      static_cast<double>(kPixels),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

template <uint8_t* (*Convert)(uint8_t*, const uint8_t*), size_t InBytes>
void Pixel3(benchmark::State& state) {
  const uint8_t* in = Source().data();
  std::vector<uint8_t> out(kPixels * 3);
  for (auto _ : state) {
    for (size_t i = 0; i < kPixels; ++i) Convert(&out[i * 3], in + i * InBytes);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  ReportPerPixel(state);
}

template <uint32_t (*Convert)(const uint8_t*)>
void ToCmyk(benchmark::State& state) {
  const uint8_t* in = Source().data();
  std::vector<uint32_t> out(kPixels);
  for (auto _ : state) {
    for (size_t i = 0; i < kPixels; ++i) out[i] = Convert(in + i * 3);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  ReportPerPixel(state);
}

#define RX_BENCH_PIXEL3(FROM, TO)                                                   \
  BENCHMARK(Pixel3<&rx::color::FROM##to##TO, rx::color::ComponentCount(rx::color::Model::k##FROM)>) \
      ->Name(#FROM "to" #TO)                                                        \
      ->Unit(benchmark::kMillisecond);
#define RX_BENCH_TO_CMYK(FROM) \
  BENCHMARK(ToCmyk<&rx::color::FROM##toCMYK>)->Name(#FROM "toCMYK")->Unit(benchmark::kMillisecond);

RX_COLOR_PIXEL3_PAIRS(RX_BENCH_PIXEL3)
RX_COLOR_CMYK_SOURCES(RX_BENCH_TO_CMYK)

}  // namespace
