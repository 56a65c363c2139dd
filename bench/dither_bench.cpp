// The dither exports on a 4096 x 4096 photo-like image (gradients, noise and hard
// edges, seeded), as 24-bit colour and as 8-bit and 4-bit grey-index images. The
// time_per_pixel counter reads in seconds per pixel (2.5n = 2.5 ns). Every
// export is measured on its optimised path and, under ".../plain", with the
// level capped at plain.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "simd/dispatch.h"
#include "rastellox/platform.h"
#include "rastellox/rastellox.h"
#include "support/bench_image.h"

namespace {

constexpr int kSide = 4096;

constexpr uint32_t kCardSeed = 20240601;

HGLOBAL Image(uint16_t depth) {
  static HGLOBAL images[3] = {rxbench::GradientCardDib(kSide, 4, kCardSeed),
                              rxbench::GradientCardDib(kSide, 8, kCardSeed),
                              rxbench::GradientCardDib(kSide, 24, kCardSeed)};
  return images[depth == 4 ? 0 : depth == 8 ? 1 : 2];
}

// range(0): source depth; range(1): target bits (or matrix type). `Fast`: with
// the optimised paths (the default) or the plain ones.
template <HGLOBAL (*Call)(HGLOBAL, int), bool Fast = true>
void Dither(benchmark::State& state) {
  HGLOBAL source = Image(static_cast<uint16_t>(state.range(0)));
  const int arg = static_cast<int>(state.range(1));
  const rx::simd::Level previous =
      rx::simd::LimitLevel(Fast ? rx::simd::Level::kAvx512 : rx::simd::Level::kPlain);
  for (auto _ : state) {
    HGLOBAL result = Call(source, arg);
    if (result == nullptr) {
      state.SkipWithError("the dither failed");
      break;
    }
    benchmark::DoNotOptimize(result);
    GlobalFree(result);
  }
  rx::simd::LimitLevel(previous);
  const double pixels = double(kSide) * kSide;
  state.SetItemsProcessed(static_cast<int64_t>(double(state.iterations()) * pixels));
  state.counters["time_per_pixel"] = benchmark::Counter(
      pixels, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

HGLOBAL FS4ExAccumulate(HGLOBAL h, int bits) { return DitherFS4Ex(h, bits, 1); }
HGLOBAL JJNExAccumulate(HGLOBAL h, int bits) { return DitherJJNEx(h, bits, 1); }

// Every accepted target depth from a 24-bit source, and 1 and 4 bits from the
// 8-bit source.
void DiffusionArgs(benchmark::internal::Benchmark* b) {
  b->ArgNames({"from", "bits"});
  for (int bits : {1, 4, 8}) b->Args({24, bits});
  b->Args({8, 1})->Args({8, 4})->Args({4, 1});
  b->Unit(benchmark::kMillisecond);
}
void WindowArgs(benchmark::internal::Benchmark* b) {
  b->ArgNames({"from", "bits"});
  b->Args({24, 1})->Args({24, 4})->Args({8, 1})->Args({8, 4})->Args({4, 1});
  b->Unit(benchmark::kMillisecond);
}
void OrderedArgs(benchmark::internal::Benchmark* b) {
  b->ArgNames({"from", "type"});
  for (int type = 0; type < 7; ++type) b->Args({8, type});
  b->Unit(benchmark::kMillisecond);
}

BENCHMARK(Dither<DitherFS4>)->Name("DitherFS4")->Apply(DiffusionArgs);
BENCHMARK(Dither<FS4ExAccumulate>)->Name("DitherFS4Ex/flag:1")->Apply(DiffusionArgs);
BENCHMARK(Dither<DitherJJN>)->Name("DitherJJN")->Apply(DiffusionArgs);
BENCHMARK(Dither<JJNExAccumulate>)->Name("DitherJJNEx/flag:1")->Apply(DiffusionArgs);
BENCHMARK(Dither<DitherStucki>)->Name("DitherStucki")->Apply(DiffusionArgs);
BENCHMARK(Dither<DitherBurkes>)->Name("DitherBurkes")->Apply(DiffusionArgs);
BENCHMARK(Dither<DitherSierra>)->Name("DitherSierra")->Apply(DiffusionArgs);
BENCHMARK(Dither<DitherSA>)->Name("DitherSA")->Apply(DiffusionArgs);
BENCHMARK(Dither<DitherSharp>)->Name("DitherSharp")->Apply(WindowArgs);
BENCHMARK(Dither<DitherSmooth>)->Name("DitherSmooth")->Apply(WindowArgs);
BENCHMARK(Dither<DitherOrdered>)->Name("DitherOrdered")->Apply(OrderedArgs);

BENCHMARK(Dither<DitherFS4, false>)->Name("DitherFS4/plain")->Apply(DiffusionArgs);
BENCHMARK(Dither<FS4ExAccumulate, false>)->Name("DitherFS4Ex/flag:1/plain")->Apply(DiffusionArgs);
BENCHMARK(Dither<DitherJJN, false>)->Name("DitherJJN/plain")->Apply(DiffusionArgs);
BENCHMARK(Dither<JJNExAccumulate, false>)->Name("DitherJJNEx/flag:1/plain")->Apply(DiffusionArgs);
BENCHMARK(Dither<DitherStucki, false>)->Name("DitherStucki/plain")->Apply(DiffusionArgs);
BENCHMARK(Dither<DitherBurkes, false>)->Name("DitherBurkes/plain")->Apply(DiffusionArgs);
BENCHMARK(Dither<DitherSierra, false>)->Name("DitherSierra/plain")->Apply(DiffusionArgs);
BENCHMARK(Dither<DitherSA, false>)->Name("DitherSA/plain")->Apply(DiffusionArgs);
BENCHMARK(Dither<DitherSharp, false>)->Name("DitherSharp/plain")->Apply(WindowArgs);
BENCHMARK(Dither<DitherSmooth, false>)->Name("DitherSmooth/plain")->Apply(WindowArgs);
BENCHMARK(Dither<DitherOrdered, false>)->Name("DitherOrdered/plain")->Apply(OrderedArgs);

}  // namespace
