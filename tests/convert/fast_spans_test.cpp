// The fast spans against the plain per-pixel loop and against the independent
// restatement of the formulas (tests/color/reference.cpp): every 3-byte input
// in model order, a sample in the reversed order of converted images, short
// runs of every length (the loop's tail), and a target that is the source.
// Under the sanitizers a dense seeded sample replaces the full sweeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../color/reference.h"
#include "../color/sweep.h"
#include "reference.h"
#include "kernels/color_spaces.h"
#include "kernels/fast_spans.h"
#include "kernels/pixel_spans.h"
#include "kernels/wide_cube_root.h"
#include "tests/support/level_scope.h"

namespace {

using rx::kernels::PixelOrder;
using rx::kernels::SpanFn;
namespace cv = rx::kernels;

struct Pair {
  uint32_t from;
  uint32_t to;
};

const Pair kFastPairs[] = {
    {cv::kRgbId, cv::kYuvId}, {cv::kYuvId, cv::kRgbId}, {cv::kRgbId, cv::kYiqId},
    {cv::kYiqId, cv::kRgbId}, {cv::kRgbId, cv::kXyzId}, {cv::kXyzId, cv::kRgbId},
    {cv::kRgbId, cv::kCmyId}, {cv::kCmyId, cv::kRgbId}, {cv::kRgbId, cv::kCmykId},
    {cv::kCmykId, cv::kRgbId}, {cv::kRgbId, cv::kHsvId}, {cv::kHsvId, cv::kRgbId},
    {cv::kRgbId, cv::kHsiId}, {cv::kHsiId, cv::kRgbId}, {cv::kRgbId, cv::kLabId},
    {cv::kLabId, cv::kRgbId}, {cv::kRgbId, cv::kCmykUcrId}, {cv::kCmykUcrId, cv::kRgbId},
};

std::string Name(uint32_t id) {
  static const char* const kNames[] = {"",    "RGB", "YUV", "CMY", "CMYK",
                                       "YIQ", "HSV", "HSI", "XYZ", "LAB", "UCR"};
  return kNames[id];
}

std::string PairName(const Pair& p) { return Name(p.from) + "to" + Name(p.to); }

size_t InBytes(const Pair& p) { return cv::SpaceOf(p.from).pixelBytes; }
size_t OutBytes(const Pair& p) { return cv::SpaceOf(p.to).pixelBytes; }

// The source pixel of input v, components in model order. A CMYK source (or the
// stored complements of black generation) takes C, M and K from v and
// Y = C ^ M ^ 0x5A, so that every ink meets every black in each of the three
// ink positions.
void InputPixel(const Pair& p, uint32_t v, uint8_t* px) {
  px[0] = static_cast<uint8_t>(v);
  px[1] = static_cast<uint8_t>(v >> 8);
  px[2] = static_cast<uint8_t>(v >> 16);
  if (InBytes(p) == 4) {
    px[3] = px[2];
    px[2] = static_cast<uint8_t>(px[0] ^ px[1] ^ 0x5A);
  }
}

// The result the definitions give, components in model order.
std::array<uint8_t, 4> Restated(const Pair& p, const uint8_t* in) {
  auto u8 = [](int v) { return static_cast<uint8_t>(v); };
  if ((p.from == cv::kRgbId && p.to == cv::kCmyId) || (p.from == cv::kCmyId && p.to == cv::kRgbId))
    return {u8(255 - in[0]), u8(255 - in[1]), u8(255 - in[2]), 0};
  if (p.to == cv::kCmykId) {
    const int c = 255 - in[0], m = 255 - in[1], y = 255 - in[2];
    const int k = std::min({c, m, y});
    return {u8(c - k), u8(m - k), u8(y - k), u8(k)};
  }
  if (p.from == cv::kCmykId) {
    auto ink = [&](int x) { return u8(255 - std::min(x + in[3], 255)); };
    return {ink(in[0]), ink(in[1]), ink(in[2]), 0};
  }
  if (p.to == cv::kCmykUcrId) {
    std::array<uint8_t, 4> complements{};
    convtest::UcrFromRgb(in, complements.data());
    return complements;
  }
  if (p.from == cv::kCmykUcrId) {
    const uint8_t inks[4] = {u8(255 - in[0]), u8(255 - in[1]), u8(255 - in[2]), u8(255 - in[3])};
    std::array<uint8_t, 4> rgb{};
    convtest::RgbFromUcrInks(inks, rgb.data());
    return rgb;
  }
  const auto model = [](uint32_t id) { return static_cast<ref::Model>(cv::SpaceOf(id).model); };
  return ref::GeneralRule(model(p.from), model(p.to), in);
}

void Store(const uint8_t* components, size_t n, PixelOrder order, uint8_t* dst) {
  for (size_t k = 0; k < n; ++k) dst[order == PixelOrder::kModel ? k : n - 1 - k] = components[k];
}

// Runs the fast span and the plain loop over `inputs` in `order` and compares
// them with each other and, when `restate`, with the definitions. Returns a
// description of the first difference, or "".
std::string Compare(const Pair& p, PixelOrder order, const std::vector<uint32_t>& inputs,
                    bool restate, size_t* differing) {
  const SpanFn fast = cv::FastSpanConverter(p.from, p.to, order, rx::simd::ActiveLevel());
  const SpanFn plain = cv::PlainSpanConverter(p.from, p.to, order);
  const size_t in = InBytes(p), out = OutBytes(p), n = inputs.size();
  std::vector<uint8_t> src(n * in), got(n * out), want(n * out);
  for (size_t i = 0; i < n; ++i) {
    uint8_t px[4];
    InputPixel(p, inputs[i], px);
    Store(px, in, order, &src[i * in]);
  }
  fast(src.data(), got.data(), n);
  plain(src.data(), want.data(), n);
  std::string first;
  *differing = 0;
  for (size_t i = 0; i < n; ++i) {
    bool bad = !std::equal(&got[i * out], &got[i * out] + out, &want[i * out]);
    std::array<uint8_t, 4> restated{};
    if (restate) {
      uint8_t px[4];
      InputPixel(p, inputs[i], px);
      const std::array<uint8_t, 4> r = Restated(p, px);
      Store(r.data(), out, order, restated.data());
      bad = bad || !std::equal(&got[i * out], &got[i * out] + out, restated.data());
    }
    if (!bad) continue;
    if ((*differing)++ == 0) {
      std::ostringstream s;
      s << "input 0x" << std::hex << inputs[i] << ": fast";
      for (size_t k = 0; k < out; ++k) s << ' ' << std::dec << int(got[i * out + k]);
      s << ", plain";
      for (size_t k = 0; k < out; ++k) s << ' ' << int(want[i * out + k]);
      if (restate) {
        s << ", restated";
        for (size_t k = 0; k < out; ++k) s << ' ' << int(restated[k]);
      }
      first = s.str();
    }
  }
  return first;
}

class FastSpan : public testing::TestWithParam<Pair> {
 protected:
  void SetUp() override {
    if (!rx::simd::Avx2Active()) GTEST_SKIP() << "no AVX2: the plain loops run";
    ASSERT_NE(cv::FastSpanConverter(GetParam().from, GetParam().to, PixelOrder::kModel,
                                     rx::simd::ActiveLevel()), nullptr);
  }
};

// Every input in model order (a sample under the sanitizers): the fast span
// writes the plain loop's bytes and the definitions' bytes.
TEST_P(FastSpan, EveryInputMatchesPlainLoopAndDefinition) {
  const Pair p = GetParam();
  const bool full = colortest::FullSweeps();
  constexpr uint32_t kChunk = 1u << 20;
  size_t total = 0, differing = 0;
  std::string first;
  if (full) {
    std::vector<uint32_t> inputs(kChunk);
    for (uint32_t start = 0; start < (1u << 24); start += kChunk) {
      for (uint32_t i = 0; i < kChunk; ++i) inputs[i] = start + i;
      size_t bad = 0;
      const std::string f = Compare(p, PixelOrder::kModel, inputs, true, &bad);
      if (first.empty()) first = f;
      differing += bad;
      total += kChunk;
    }
  } else {
    std::vector<uint32_t> inputs = colortest::SampledInputs(3, 1u << 17, 0xFA57u + p.from * 16 + p.to);
    for (uint32_t g = 0; g < 256; ++g) inputs.push_back(g * 0x010101u);  // the greys
    first = Compare(p, PixelOrder::kModel, inputs, true, &differing);
    total = inputs.size();
  }
  EXPECT_EQ(differing, 0u) << PairName(p) << " differs on " << differing << " of " << total
                           << " inputs; first " << first;
}

// The reversed layout of converted images, on a sample.
TEST_P(FastSpan, ReversedLayoutMatchesPlainLoop) {
  const Pair p = GetParam();
  const size_t count = colortest::FullSweeps() ? (1u << 20) : (1u << 15);
  const std::vector<uint32_t> inputs = colortest::SampledInputs(3, count, 0x4E7u + p.from * 16 + p.to);
  size_t differing = 0;
  const std::string first = Compare(p, PixelOrder::kReversed, inputs, false, &differing);
  EXPECT_EQ(differing, 0u) << PairName(p) << " reversed: first " << first;
}

// Runs of 0 to 40 pixels at odd places, in both layouts: the partial block at the
// end of a run, and nothing written past it.
TEST_P(FastSpan, ShortRunsWriteTheirPixelsOnly) {
  const Pair p = GetParam();
  const size_t in = InBytes(p), out = OutBytes(p);
  std::mt19937 rng(0x5407u + p.from * 16 + p.to);
  for (PixelOrder order : {PixelOrder::kModel, PixelOrder::kReversed}) {
    const SpanFn fast = cv::FastSpanConverter(p.from, p.to, order, rx::simd::ActiveLevel());
    const SpanFn plain = cv::PlainSpanConverter(p.from, p.to, order);
    for (size_t n = 0; n <= 40; ++n) {
      std::vector<uint8_t> src(n * in + 5);
      for (auto& b : src) b = static_cast<uint8_t>(rng());
      std::vector<uint8_t> got(n * out + 8, 0xA5), want(n * out + 8, 0xA5);
      fast(src.data() + 5, got.data(), n);
      plain(src.data() + 5, want.data(), n);
      EXPECT_EQ(got, want) << PairName(p) << ", " << n << " pixels, order " << int(order);
    }
  }
}

// The pairs whose source and result pixels have the same size.
std::vector<Pair> SameSizePairs() {
  std::vector<Pair> pairs;
  for (const Pair& p : kFastPairs)
    if (InBytes(p) == OutBytes(p)) pairs.push_back(p);
  return pairs;
}

class FastSpanSameSize : public FastSpan {};

// The very same memory as source and target, as a buffer conversion may be
// called: each pixel is read before it is overwritten.
TEST_P(FastSpanSameSize, InPlaceMatchesSeparateTarget) {
  const Pair p = GetParam();
  const std::vector<uint32_t> inputs = colortest::SampledInputs(3, 1000, 0x1Bu + p.from);
  std::vector<uint8_t> src(inputs.size() * 3);
  for (size_t i = 0; i < inputs.size(); ++i) InputPixel(p, inputs[i], &src[i * 3]);
  std::vector<uint8_t> want(src.size());
  cv::PlainSpanConverter(p.from, p.to, PixelOrder::kModel)(src.data(), want.data(), inputs.size());
  cv::FastSpanConverter(p.from, p.to, PixelOrder::kModel, rx::simd::ActiveLevel())(src.data(), src.data(), inputs.size());
  EXPECT_EQ(src, want);
}

// Runs long enough for streaming stores (8 MiB and more), against 255 − x: at
// targets on either side of a 32-byte boundary, with lengths that leave a tail,
// and in place; the bytes around the run stay as they were.
TEST(FastSpanComplement, LongRunsAtEveryAlignment) {
  constexpr size_t kPixels = (size_t{8} << 20) / 3 + 37;
  std::vector<uint8_t> src(3 * kPixels + 64);
  std::mt19937 rng(0xC3Au);
  for (auto& b : src) b = static_cast<uint8_t>(rng());
  for (const Pair& p : {Pair{cv::kRgbId, cv::kCmyId}, Pair{cv::kCmyId, cv::kRgbId}}) {
    for (rx::simd::Level level : rxtest::LevelsFrom(rx::simd::Level::kBaseline)) {
      const SpanFn span = cv::FastSpanConverter(p.from, p.to, PixelOrder::kReversed, level);
      if (span == nullptr) continue;  // below the level of the byte spans
      for (size_t shift : {0u, 1u, 13u, 31u}) {
        std::vector<uint8_t> got(src.size(), 0x3C);
        span(src.data() + 5, got.data() + shift, kPixels);
        std::vector<uint8_t> inPlace(src.begin() + 5, src.begin() + 5 + 3 * kPixels);
        span(inPlace.data(), inPlace.data(), kPixels);
        size_t wrong = 0;
        for (size_t i = 0; i < got.size(); ++i) {
          const bool inside = i >= shift && i < shift + 3 * kPixels;
          const uint8_t want = inside ? static_cast<uint8_t>(255 - src[5 + i - shift]) : 0x3C;
          wrong += got[i] != want;
          if (inside) wrong += inPlace[i - shift] != want;
        }
        EXPECT_EQ(wrong, 0u) << PairName(p) << " " << rx::simd::LevelName(level) << " shift "
                             << shift;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Pairs, FastSpan, testing::ValuesIn(kFastPairs),
                         [](const testing::TestParamInfo<Pair>& info) {
                           return PairName(info.param);
                         });
INSTANTIATE_TEST_SUITE_P(Pairs, FastSpanSameSize, testing::ValuesIn(SameSizePairs()),
                         [](const testing::TestParamInfo<Pair>& info) {
                           return PairName(info.param);
                         });

// The level: at the plain level every pair gets its plain loop.
TEST(FastSpanSwitch, OffGivesThePlainLoops) {
  for (const Pair& p : kFastPairs) {
    for (PixelOrder order : {PixelOrder::kModel, PixelOrder::kReversed}) {
      SpanFn off = nullptr;
      {
        const rxtest::LevelScope plain(rx::simd::Level::kPlain);
        off = cv::SpanConverter(p.from, p.to, order);
      }
      const SpanFn on = cv::SpanConverter(p.from, p.to, order);
      EXPECT_EQ(off, cv::PlainSpanConverter(p.from, p.to, order)) << PairName(p);
      const SpanFn fast = cv::FastSpanConverter(p.from, p.to, order, rx::simd::ActiveLevel());
      EXPECT_EQ(on, fast != nullptr ? fast : off) << PairName(p);
    }
  }
}

#if RX_SIMD_X86
// The largest relative error of the estimates' cube root over the floats from
// `first` to `last` (bit patterns), every `stride`th one, against the double
// cube root.
[[gnu::target("avx2")]] double CubeRootError(float first, float last, uint32_t stride) {
  uint32_t from, to;
  std::memcpy(&from, &first, 4);
  std::memcpy(&to, &last, 4);
  double worst = 0;
  alignas(32) float in[8], out[8];
  for (uint32_t bits = from; bits <= to; bits += 8 * stride) {
    for (uint32_t k = 0; k < 8; ++k) {
      const uint32_t b = std::min(bits + k * stride, to);
      std::memcpy(&in[k], &b, 4);
    }
    _mm256_store_ps(out, rx::kernels::wide::CubeRoot(_mm256_load_ps(in)));
    for (int k = 0; k < 8; ++k) {
      const double exact = std::cbrt(double(in[k]));
      worst = std::max(worst, std::fabs(double(out[k]) - exact) / exact);
    }
  }
  return worst;
}

// Every float the companding arguments can take above the threshold (a sample
// under the sanitizers): the cube root keeps the error bound the LAB span's
// bounds are built on.
TEST(WideCubeRoot, EveryArgumentWithinItsBound) {
  if (!rx::simd::Avx2Active()) GTEST_SKIP() << "no AVX2";
  const double worst = CubeRootError(0.0085f, 1.01f, colortest::FullSweeps() ? 1 : 61);
  EXPECT_LE(worst, rx::kernels::wide::kCubeRootError);
}
#endif

}  // namespace
