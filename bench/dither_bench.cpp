// The dither exports on a 4096 x 4096 photo-like image (gradients, noise and hard
// edges, seeded), as 24-bit colour and as 8-bit and 4-bit grey-index images. The
// time_per_pixel counter reads in seconds per pixel (2.5n = 2.5 ns). Every
// export is measured on its optimised path and, under ".../plain", with the
// level capped at plain.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "simd/dispatch.h"
#include "rastellox/platform.h"
#include "rastellox/rastellox.h"

namespace {

constexpr int kSide = 4096;

// Rows bottom-up with a complete grey-ramp palette for 4 and 8 bits.
HGLOBAL PhotoLikeImage(uint16_t depth) {
  const size_t stride = ((size_t(depth) * kSide + 31) / 32) * 4;
  const size_t table = depth == 24 ? 0 : (size_t(1) << depth) * 4;
  HGLOBAL block = GlobalAlloc(GHND, 40 + table + stride * kSide);
  auto* p = static_cast<uint8_t*>(GlobalLock(block));
  const uint32_t header[10] = {40, kSide, kSide, 1u | uint32_t(depth) << 16, 0,
                               static_cast<uint32_t>(stride * kSide), 2835, 2835, 0, 0};
  std::memcpy(p, header, sizeof header);
  const uint32_t entries = uint32_t(table / 4);
  for (uint32_t i = 0; i < entries; ++i) {
    const auto level = static_cast<uint8_t>(i * 255 / (entries - 1));
    uint8_t* q = p + 40 + 4 * i;
    q[0] = q[1] = q[2] = level;
  }
  std::mt19937 rng(20240601);
  std::uniform_int_distribution<int> noise(-12, 12);
  uint8_t* bits = p + 40 + table;
  for (int y = 0; y < kSide; ++y) {
    uint8_t* row = bits + size_t(y) * stride;
    for (int x = 0; x < kSide; ++x) {
      const bool edge = ((x / 512) + (y / 384)) % 3 == 0;  // blocks with hard borders
      const int base[3] = {x * 255 / kSide, y * 255 / kSide, edge ? 220 : (x + y) * 127 / kSide};
      int v[3];
      for (int c = 0; c < 3; ++c) {
        const int n = base[c] + noise(rng);
        v[c] = n < 0 ? 0 : n > 255 ? 255 : n;
      }
      if (depth == 24) {
        for (int c = 0; c < 3; ++c) row[3 * x + c] = static_cast<uint8_t>(v[c]);
      } else {
        const int grey = (v[0] + 2 * v[1] + v[2]) / 4;
        if (depth == 8)
          row[x] = static_cast<uint8_t>(grey);
        else
          row[x / 2] = static_cast<uint8_t>(row[x / 2] | ((grey >> 4) << (x % 2 ? 0 : 4)));
      }
    }
  }
  GlobalUnlock(block);
  return block;
}

HGLOBAL Image(uint16_t depth) {
  static HGLOBAL images[3] = {PhotoLikeImage(4), PhotoLikeImage(8), PhotoLikeImage(24)};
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
