// The spans with a build of their own at the AVX-512 level (RGB to and from YUV,
// YIQ, XYZ and HSV) at each wide level this processor has, AVX2 and AVX-512,
// against the plain loop: every 3-byte input in
// both layouts, cut into rows of every width from 1 to 70 pixels so that the
// inputs pass through the full blocks and every length of the tail, with nothing
// written past a row, and the same rows converted in place. Under the sanitizers
// a dense seeded sample replaces the full sweep.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "../color/sweep.h"
#include "kernels/color_spaces.h"
#include "kernels/fast_spans.h"
#include "kernels/pixel_spans.h"
#include "tests/support/level_scope.h"

namespace {

using rx::kernels::PixelOrder;
using rx::kernels::SpanFn;
using rx::simd::Level;
namespace cv = rx::kernels;

struct Pair {
  uint32_t from;
  uint32_t to;
  const char* name;
};

const Pair kLevelPairs[] = {
    {cv::kRgbId, cv::kYuvId, "RGBtoYUV"}, {cv::kYuvId, cv::kRgbId, "YUVtoRGB"},
    {cv::kRgbId, cv::kYiqId, "RGBtoYIQ"}, {cv::kYiqId, cv::kRgbId, "YIQtoRGB"},
    {cv::kRgbId, cv::kXyzId, "RGBtoXYZ"}, {cv::kXyzId, cv::kRgbId, "XYZtoRGB"},
    {cv::kRgbId, cv::kHsvId, "RGBtoHSV"}, {cv::kHsvId, cv::kRgbId, "HSVtoRGB"},
};

constexpr size_t kWidestRow = 70;
constexpr size_t kGuard = 64;
constexpr uint8_t kGuardByte = 0xA5;

// The inputs, 3 bytes each (byte i of the input at byte i of the pixel, which
// the layout then reads in its own order).
std::vector<uint8_t> Inputs() {
  const std::vector<uint32_t> values =
      colortest::FullSweeps() ? std::vector<uint32_t>() : colortest::SampledInputs(3, 1u << 16, 0x3A7u);
  const size_t n = colortest::FullSweeps() ? (size_t{1} << 24) : values.size();
  std::vector<uint8_t> bytes(n * 3);
  for (size_t i = 0; i < n; ++i) {
    const uint32_t v = colortest::FullSweeps() ? static_cast<uint32_t>(i) : values[i];
    for (int k = 0; k < 3; ++k) bytes[i * 3 + k] = static_cast<uint8_t>(v >> (8 * k));
  }
  return bytes;
}

// The rows: consecutive runs of the inputs with widths 1, 2, ..., 70, 1, 2, ...
struct Row {
  size_t first;
  size_t width;
};

std::vector<Row> Rows(size_t pixels) {
  std::vector<Row> rows;
  for (size_t p = 0, w = 1; p < pixels; p += rows.back().width, w = w % kWidestRow + 1) {
    rows.push_back({p, std::min(w, pixels - p)});
  }
  return rows;
}

// The first pixel where `got` and `want` differ, or -1.
long long FirstDifference(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want) {
  for (size_t i = 0; i < want.size(); ++i) {
    if (got[i] != want[i]) return static_cast<long long>(i / 3);
  }
  return -1;
}

class WideSpanLevels : public testing::TestWithParam<Pair> {};

// At each wide level, rows converted last to first into one buffer (a write
// past a row's end lands on a row already written and shows as a difference,
// the last row's on the guard bytes), and the same rows in place.
TEST_P(WideSpanLevels, EveryInputInRowsOfEveryWidthMatchesPlainLoop) {
  const std::vector<Level> levels = rxtest::LevelsFrom(Level::kAvx2);
  if (levels.empty()) GTEST_SKIP() << "no AVX2: the plain loops run";
  const Pair p = GetParam();
  const std::vector<uint8_t> src = Inputs();
  const size_t pixels = src.size() / 3;
  const std::vector<Row> rows = Rows(pixels);
  for (PixelOrder order : {PixelOrder::kModel, PixelOrder::kReversed}) {
    std::vector<uint8_t> want(src.size());
    cv::PlainSpanConverter(p.from, p.to, order)(src.data(), want.data(), pixels);
    want.resize(src.size() + kGuard, kGuardByte);
    for (Level level : levels) {
      SCOPED_TRACE(std::string(rx::simd::LevelName(level)) + (order == PixelOrder::kModel ? ", model order" : ", reversed"));
      const rxtest::LevelScope scope(level);
      const SpanFn fast = cv::FastSpanConverter(p.from, p.to, order, level);
      ASSERT_NE(fast, nullptr);
      std::vector<uint8_t> got(src.size() + kGuard, kGuardByte);
      for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        fast(&src[row->first * 3], &got[row->first * 3], row->width);
      }
      EXPECT_EQ(FirstDifference(got, want), -1) << p.name << ": separate target";
      std::vector<uint8_t> same(src);
      same.resize(src.size() + kGuard, kGuardByte);
      for (const Row& row : rows) fast(&same[row.first * 3], &same[row.first * 3], row.width);
      EXPECT_EQ(FirstDifference(same, want), -1) << p.name << ": in place";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Pairs, WideSpanLevels, testing::ValuesIn(kLevelPairs),
                         [](const testing::TestParamInfo<Pair>& info) { return info.param.name; });

// The AVX-512 level has spans of its own for these pairs, and the AVX2 level
// keeps its own: the sweeps above reach both builds.
TEST(WideSpanLevels, EachWideLevelHasItsOwnSpan) {
  if (rx::simd::ProcessorLevel() < Level::kAvx512) GTEST_SKIP() << "no AVX-512";
  for (const Pair& p : kLevelPairs) {
    for (PixelOrder order : {PixelOrder::kModel, PixelOrder::kReversed}) {
      const SpanFn avx2 = cv::FastSpanConverter(p.from, p.to, order, Level::kAvx2);
      const SpanFn avx512 = cv::FastSpanConverter(p.from, p.to, order, Level::kAvx512);
      EXPECT_NE(avx2, nullptr) << p.name;
      EXPECT_NE(avx512, nullptr) << p.name;
      EXPECT_NE(avx2, avx512) << p.name;
      const rxtest::LevelScope scope(Level::kAvx512);
      EXPECT_EQ(cv::SpanConverter(p.from, p.to, order), avx512) << p.name;
    }
  }
}

}  // namespace
