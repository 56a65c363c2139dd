// The tool's codecs on a 48-megapixel (8000 x 6000) photograph-sized picture:
// PNG encoding at the default level (1, Sub filter) and at the levels people
// ask for with --png-compression, PNG decoding, and JPEG and TIFF both ways.
// The picture is one of the samples resized to that size with smoothing, so it
// compresses as a photograph does (not as a nearest-neighbour blow-up would).
#include <benchmark/benchmark.h>

#include <cstring>

#include "image_io/codecs.h"
#include "image_io/raster.h"
#include "support/bench_image.h"

namespace {

using rastello::CodecOptions;
using rastello::Dib;
using rastello::ImageFormat;

constexpr int32_t kWidth = 8000, kHeight = 6000;

// The first sample photograph resized by bilinear interpolation.
const Dib& Photo48() {
  static const Dib dib = [] {
    rxbench::Picture src = rxbench::LoadPng(rxbench::SamplePhotoPaths().front());
    Dib out = rastello::MakeDib(kWidth, kHeight, 24, 0);
    for (int32_t y = 0; y < kHeight; ++y) {
      double fy = (y + 0.5) * src.height / kHeight - 0.5;
      int32_t y0 = std::max(0, std::min(src.height - 2, int32_t(fy)));
      double wy = std::clamp(fy - y0, 0.0, 1.0);
      uint8_t* o = out.row(y);
      for (int32_t x = 0; x < kWidth; ++x) {
        double fx = (x + 0.5) * src.width / kWidth - 0.5;
        int32_t x0 = std::max(0, std::min(src.width - 2, int32_t(fx)));
        double wx = std::clamp(fx - x0, 0.0, 1.0);
        for (int c = 0; c < 3; ++c) {
          double a = src.row(y0)[3 * x0 + c] * (1 - wx) + src.row(y0)[3 * (x0 + 1) + c] * wx;
          double b = src.row(y0 + 1)[3 * x0 + c] * (1 - wx) + src.row(y0 + 1)[3 * (x0 + 1) + c] * wx;
          o[3 * x + c] = static_cast<uint8_t>(a * (1 - wy) + b * wy + 0.5);
        }
      }
    }
    return out;
  }();
  return dib;
}

void Encode(benchmark::State& state, ImageFormat format, CodecOptions options) {
  const Dib& dib = Photo48();
  size_t bytes = 0;
  for (auto _ : state) {
    std::vector<uint8_t> file = rastello::EncodeImage(dib, format, options);
    bytes = file.size();
    benchmark::DoNotOptimize(file.data());
  }
  state.counters["MB_out"] = double(bytes) / 1e6;
  rxbench::ReportPixels(state, double(kWidth) * kHeight);
}

void Decode(benchmark::State& state, ImageFormat format) {
  const std::vector<uint8_t> file = rastello::EncodeImage(Photo48(), format, CodecOptions{});
  for (auto _ : state) {
    Dib dib = rastello::DecodeImage(file);
    benchmark::DoNotOptimize(dib.bytes.data());
  }
  rxbench::ReportPixels(state, double(kWidth) * kHeight);
}

void BM_PngEncodeDefault(benchmark::State& s) { Encode(s, ImageFormat::kPng, CodecOptions{}); }
void BM_PngEncodeLevel(benchmark::State& s) {
  CodecOptions o;
  o.pngCompression = static_cast<int>(s.range(0));
  Encode(s, ImageFormat::kPng, o);
}
void BM_PngDecode(benchmark::State& s) { Decode(s, ImageFormat::kPng); }
void BM_JpegEncode(benchmark::State& s) { Encode(s, ImageFormat::kJpeg, CodecOptions{}); }
void BM_JpegDecode(benchmark::State& s) { Decode(s, ImageFormat::kJpeg); }
void BM_TiffEncode(benchmark::State& s) { Encode(s, ImageFormat::kTiff, CodecOptions{}); }
void BM_TiffDecode(benchmark::State& s) { Decode(s, ImageFormat::kTiff); }

BENCHMARK(BM_PngEncodeDefault)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PngEncodeLevel)->Arg(0)->Arg(6)->Arg(9)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PngDecode)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_JpegEncode)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_JpegDecode)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TiffEncode)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TiffDecode)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
