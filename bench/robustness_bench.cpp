// The cost of a refusal: a 1 MiB block whose header claims 65535 x 65535 pixels
// (12 GiB of 24-bit rows) must be turned away by its checks at once, not after
// touching or allocating what the header describes. One benchmark per family's
// entry; each iteration is one refused call (read the time per iteration).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "rastellox/platform.h"
#include "rastellox/rastellox.h"

namespace {

constexpr size_t kBlockBytes = size_t{1} << 20;
constexpr uint32_t kClaimedSide = 65535;

// A 1 MiB block with a 40-byte header claiming kClaimedSide squared pixels of
// `depth` (biSizeImage 0, as writers may leave it), and noise after it.
HGLOBAL Impostor(uint16_t depth) {
  HGLOBAL block = GlobalAlloc(GHND, kBlockBytes);
  auto* p = static_cast<uint8_t*>(GlobalLock(block));
  const uint32_t header[10] = {40, kClaimedSide, kClaimedSide, 1u | uint32_t(depth) << 16, 0, 0, 2835, 2835, 0, 0};
  std::memcpy(p, header, sizeof header);
  uint32_t x = 12345;
  for (size_t i = 40; i < kBlockBytes; ++i) p[i] = static_cast<uint8_t>((x = x * 1664525u + 1013904223u) >> 24);
  GlobalUnlock(block);
  return block;
}

template <class Call>
void Refused(benchmark::State& state, uint16_t depth, Call call) {
  HGLOBAL block = Impostor(depth);
  for (auto _ : state) {
    HGLOBAL result = call(block);
    if (result != nullptr) {
      state.SkipWithError("the impostor was accepted");
      GlobalFree(result);
      break;
    }
    benchmark::DoNotOptimize(result);
  }
  GlobalFree(block);
}

void BM_ConvertDIBColorSpace(benchmark::State& state) {
  Refused(state, 24, [](HGLOBAL h) { return ConvertDIBColorSpace(h, 1, 2, 0, nullptr); });
}
void BM_SplitColorChannels(benchmark::State& state) {
  Refused(state, 24, [](HGLOBAL h) -> HGLOBAL {
    HGLOBAL channels[4] = {};
    return SplitColorChannels(h, channels, 1) ? channels[0] : nullptr;
  });
}
void BM_ColorBrightnessContrast(benchmark::State& state) {
  Refused(state, 24, [](HGLOBAL h) { return ColorBrightnessContrast(h, 10, 10, 0); });
}
void BM_Desaturate(benchmark::State& state) {
  Refused(state, 24, [](HGLOBAL h) { return Desaturate(h, 0, nullptr); });
}
void BM_ColorConvolutionW(benchmark::State& state) {
  Refused(state, 24, [](HGLOBAL h) {
    UINT status = 0;
    return ColorConvolutionW(h, 1, 1, 3, 3, nullptr, nullptr, &status, 0, nullptr);
  });
}
void BM_DitherFS4(benchmark::State& state) {
  Refused(state, 24, [](HGLOBAL h) { return DitherFS4(h, 1); });
}
void BM_DitherOrdered(benchmark::State& state) {
  Refused(state, 8, [](HGLOBAL h) { return DitherOrdered(h, 4); });
}

BENCHMARK(BM_ConvertDIBColorSpace);
BENCHMARK(BM_SplitColorChannels);
BENCHMARK(BM_ColorBrightnessContrast);
BENCHMARK(BM_Desaturate);
BENCHMARK(BM_ColorConvolutionW);
BENCHMARK(BM_DitherFS4);
BENCHMARK(BM_DitherOrdered);

}  // namespace
