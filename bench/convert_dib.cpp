// ConvertDIBColorSpace from RGB to every other id and back, on a 4096 × 4096
// 24-bit photo-like image (gradients, noise and hard edges, seeded), next to a
// plain copy of the same block: the memory-bandwidth floor. The time_per_pixel
// counter reads in seconds per pixel (3.2n = 3.2 ns); each run includes making
// and freeing the result block. The Plain runs cap the level at plain: the
// per-pixel loops the fast spans replace, in the same run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "kernels/color_spaces.h"
#include "kernels/fast_spans.h"
#include "kernels/pixel_spans.h"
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

// The photo converted to `id`, made once per id.
HGLOBAL PhotoAs(UINT id) {
  static std::vector<HGLOBAL> converted(11, nullptr);
  if (converted[id] == nullptr) converted[id] = ConvertDIBColorSpace(Photo(), 1, id, 0, nullptr);
  return converted[id];
}

void SetPerPixel(benchmark::State& state) {
  state.counters["time_per_pixel"] = benchmark::Counter(
      kPixels, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_CopyBlock(benchmark::State& state) {
  HGLOBAL source = Photo();
  const size_t bytes = GlobalSize(source);
  for (auto _ : state) {
    HGLOBAL copy = GlobalAlloc(GHND, bytes);
    void* to = GlobalLock(copy);
    const void* from = GlobalLock(source);
    std::memcpy(to, from, bytes);
    benchmark::DoNotOptimize(to);
    GlobalUnlock(source);
    GlobalUnlock(copy);
    GlobalFree(copy);
  }
  SetPerPixel(state);
}
BENCHMARK(BM_CopyBlock)->Unit(benchmark::kMillisecond);

void Convert(benchmark::State& state, HGLOBAL source, UINT from, UINT to) {
  if (source == nullptr) {
    state.SkipWithError("no source image");
    return;
  }
  for (auto _ : state) {
    HGLOBAL result = ConvertDIBColorSpace(source, from, to, 0, nullptr);
    if (result == nullptr) {
      state.SkipWithError("conversion failed");
      return;
    }
    GlobalFree(result);
  }
  SetPerPixel(state);
}

void BM_FromRgb(benchmark::State& state) { Convert(state, Photo(), 1, UINT(state.range(0))); }
BENCHMARK(BM_FromRgb)->DenseRange(2, 10)->Unit(benchmark::kMillisecond);

void BM_ToRgb(benchmark::State& state) {
  const UINT id = UINT(state.range(0));
  Convert(state, PhotoAs(id), id, 1);
}
BENCHMARK(BM_ToRgb)->DenseRange(2, 9)->Unit(benchmark::kMillisecond);

// Caps the level of the fast paths, restoring the previous cap however the run
// ends.
class LevelCap {
 public:
  explicit LevelCap(rx::simd::Level level) : previous_(rx::simd::LimitLevel(level)) {}
  ~LevelCap() { rx::simd::LimitLevel(previous_); }

 private:
  rx::simd::Level previous_;
};

class PlainPaths : public LevelCap {
 public:
  PlainPaths() : LevelCap(rx::simd::Level::kPlain) {}
};

// The matrix conversions (YUV, YIQ, XYZ) and HSV at the AVX2 level (2) and at
// the AVX-512 level (3), which has spans of its own for them; on a processor
// without AVX-512 both run AVX2. Best run with
// --benchmark_enable_random_interleaving and repetitions, for ratios that
// hold on a busy machine.
void MatrixLevels(benchmark::internal::Benchmark* b) {
  for (int id : {2, 5, 6, 8}) {
    for (int level : {2, 3}) b->Args({id, level});
  }
}

void BM_FromRgbAtLevel(benchmark::State& state) {
  HGLOBAL photo = Photo();
  LevelCap cap(static_cast<rx::simd::Level>(state.range(1)));
  Convert(state, photo, 1, UINT(state.range(0)));
}
BENCHMARK(BM_FromRgbAtLevel)->Apply(MatrixLevels)->Unit(benchmark::kMillisecond);

void BM_ToRgbAtLevel(benchmark::State& state) {
  const UINT id = UINT(state.range(0));
  HGLOBAL source = PhotoAs(id);
  LevelCap cap(static_cast<rx::simd::Level>(state.range(1)));
  Convert(state, source, id, 1);
}
BENCHMARK(BM_ToRgbAtLevel)->Apply(MatrixLevels)->Unit(benchmark::kMillisecond);

// The matrix and HSV spans alone, without making a result block: (id, 0 = from
// RGB / 1 = to RGB, level, pixels), on 65536 pixels of the photo (192 KiB, in the
// core's cache) and on the whole photo (48 MiB each way, from and to memory).
void MatrixSpanLevels(benchmark::internal::Benchmark* b) {
  for (int pixels : {1 << 16, kSide * kSide}) {
    for (int id : {2, 5, 6, 8}) {
      for (int toRgb : {0, 1}) {
        for (int level : {2, 3}) b->Args({id, toRgb, level, pixels});
      }
    }
  }
}

void BM_MatrixSpan(benchmark::State& state) {
  const size_t runPixels = size_t(state.range(3));
  const UINT id = UINT(state.range(0));
  const bool toRgb = state.range(1) != 0;
  const auto level = static_cast<rx::simd::Level>(state.range(2));
  if (level > rx::simd::ProcessorLevel()) {
    state.SkipWithError("level not available");
    return;
  }
  HGLOBAL image = toRgb ? PhotoAs(id) : Photo();
  std::vector<uint8_t> src(runPixels * 3), dst(runPixels * 3);
  std::memcpy(src.data(), static_cast<const uint8_t*>(GlobalLock(image)) + 40, src.size());
  GlobalUnlock(image);
  const uint32_t from = toRgb ? id : rx::kernels::kRgbId, to = toRgb ? rx::kernels::kRgbId : id;
  const rx::kernels::SpanFn span =
      rx::kernels::FastSpanConverter(from, to, rx::kernels::PixelOrder::kReversed, level);
  for (auto _ : state) {
    span(src.data(), dst.data(), runPixels);
    benchmark::DoNotOptimize(dst.data());
  }
  state.counters["time_per_pixel"] = benchmark::Counter(
      double(runPixels), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MatrixSpan)->Apply(MatrixSpanLevels);

void BM_FromRgbPlain(benchmark::State& state) {
  HGLOBAL photo = Photo();
  PlainPaths plain;
  Convert(state, photo, 1, UINT(state.range(0)));
}
BENCHMARK(BM_FromRgbPlain)->DenseRange(2, 9)->Unit(benchmark::kMillisecond);

void BM_ToRgbPlain(benchmark::State& state) {
  const UINT id = UINT(state.range(0));
  HGLOBAL source = PhotoAs(id);
  PlainPaths plain;
  Convert(state, source, id, 1);
}
BENCHMARK(BM_ToRgbPlain)->DenseRange(2, 9)->Unit(benchmark::kMillisecond);

}  // namespace
