// The 72 per-pixel conversions over the shared 4096 × 4096 photo-like picture,
// each kernel inlined into the loop as image code uses it. Reports ns per pixel.
// The picture's bytes are read as pixels of the source model (colour-space
// converted images hold such bytes too); CMYK sources get the grey level as K.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "color/conversions.h"
#include "support/bench_image.h"

namespace {

constexpr size_t kPixels = size_t{rxbench::kPhotoSide} * rxbench::kPhotoSide;

// 4 bytes per pixel (R, G, B, grey) so that CMYK sources read from the same buffer.
const std::vector<uint8_t>& Source() {
  static const std::vector<uint8_t> bytes = [] {
    const rxbench::Picture photo =
        rxbench::PhotoLike(rxbench::kPhotoSide, rxbench::kPhotoSide, rxbench::kPhotoSeed);
    const std::vector<uint8_t> rgb = rxbench::Packed(photo, "RGB");
    const std::vector<uint8_t> grey = rxbench::Packed(rxbench::GreyOf(photo), "I");
    std::vector<uint8_t> b(kPixels * 4);
    for (size_t i = 0; i < kPixels; ++i) {
      b[i * 4 + 0] = rgb[i * 3 + 0];
      b[i * 4 + 1] = rgb[i * 3 + 1];
      b[i * 4 + 2] = rgb[i * 3 + 2];
      b[i * 4 + 3] = grey[i];
    }
    return b;
  }();
  return bytes;
}

void ReportPerPixel(benchmark::State& state) { rxbench::ReportPixels(state, double(kPixels)); }

template <uint8_t* (*Convert)(uint8_t*, const uint8_t*)>
void Pixel3(benchmark::State& state) {
  const uint8_t* in = Source().data();
  std::vector<uint8_t> out(kPixels * 3);
  for (auto _ : state) {
    for (size_t i = 0; i < kPixels; ++i) Convert(&out[i * 3], in + i * 4);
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
    for (size_t i = 0; i < kPixels; ++i) out[i] = Convert(in + i * 4);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  ReportPerPixel(state);
}

#define RX_BENCH_PIXEL3(FROM, TO)                                                   \
  BENCHMARK(Pixel3<&rx::color::FROM##to##TO>)->Name(#FROM "to" #TO)->Unit(benchmark::kMillisecond);
#define RX_BENCH_TO_CMYK(FROM) \
  BENCHMARK(ToCmyk<&rx::color::FROM##toCMYK>)->Name(#FROM "toCMYK")->Unit(benchmark::kMillisecond);

RX_COLOR_PIXEL3_PAIRS(RX_BENCH_PIXEL3)
RX_COLOR_CMYK_SOURCES(RX_BENCH_TO_CMYK)

}  // namespace
