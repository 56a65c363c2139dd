// The fast rows against the plain per-pixel path: whole result blocks of every
// adjustment on the photographs and on small images with row padding, a colour
// table and bytes after the rows, in both builds of the fast rows; and every
// colour through every per-pixel step, including values only a dialog can leave.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "adjust/brightness_contrast.h"
#include "adjust/cmyk_levels.h"
#include "adjust/desaturate.h"
#include "adjust/gamma_correction.h"
#include "adjust/hsi_shift_steps.h"
#include "adjust_calls.h"
#include "tests/support/level_scope.h"
#include "sweep.h"

namespace {

using namespace adjust_test;
using rx::simd::Level;

struct BlockCase {
  std::string name;
  std::function<HGLOBAL(HGLOBAL, UINT uiMode)> run;
};

std::vector<BlockCase> BlockCases() {
  std::vector<BlockCase> cases;
  for (const PixelCase& c : PixelCases()) {
    cases.push_back(
        {c.name, [run = c.run](HGLOBAL h, UINT mode) { return run(h, mode, nullptr); }});
  }
  const std::pair<short, short> settings[] = {
      {-33, 37}, {50, 0}, {0, 100}, {-100, -50}, {100, -100}};
  for (auto [brightness, contrast] : settings) {
    cases.push_back(
        {"BrightnessContrast " + std::to_string(brightness) + " " + std::to_string(contrast),
         [brightness, contrast](HGLOBAL h, UINT) {
           return ColorBrightnessContrast(h, brightness, contrast, 0);
         }});
  }
  return cases;
}

// Runs `c` on each path; every result block must equal the plain path's.
void ExpectPathsAgree(const BlockCase& c, HGLOBAL source, UINT mode, const std::string& label) {
  std::vector<uint8_t> plain;
  for (Level path : rxtest::AvailableLevels()) {
    const rxtest::LevelScope scope(path);
    BlockGuard out(c.run(source, mode));
    ASSERT_NE(out.block, nullptr) << label << " " << rx::simd::LevelName(path);
    std::vector<uint8_t> bytes = rxtest::BlockBytes(out.block);
    if (path == Level::kPlain) {
      plain = std::move(bytes);
      continue;
    }
    ASSERT_EQ(bytes.size(), plain.size()) << label << " " << rx::simd::LevelName(path);
    for (size_t i = 0; i < bytes.size(); ++i) {
      ASSERT_EQ(bytes[i], plain[i])
          << label << " " << rx::simd::LevelName(path) << ": first difference at byte " << i;
    }
  }
}

TEST(FastPaths, PhotographsGiveThePlainBlocks) {
  ASSERT_TRUE(RegisterProgressBar());
  for (const std::string& name : rxtest::SampleNames()) {
    BlockGuard source(rxtest::MakeDib(rxtest::LoadSample(name)));
    for (const BlockCase& c : BlockCases())
      ExpectPathsAgree(c, source.block, 0, c.name + " on " + name);
  }
  BlockGuard source(rxtest::MakeDib(rxtest::LoadSample("chelsea.png")));
  for (const BlockCase& c : BlockCases()) {
    ExpectPathsAgree(c, source.block, 1, c.name + " with progress");
  }
}

// A 24-bit image whose block has everything the fast rows must not lose: a
// colour table, non-zero row padding and bytes after the last row.
HGLOBAL AwkwardImage(int width, int height, uint32_t seed) {
  rxtest::Image image = rxtest::RandomImage(width, height, 24, seed);
  image.clrUsed = 3;
  image.colorTable.clear();
  for (uint32_t i = 0; i < 12; ++i) image.colorTable.push_back(static_cast<uint8_t>(seed * 7 + i));
  const size_t pixelBytes = 3 * static_cast<size_t>(width);
  for (int y = 0; y < height; ++y)
    for (size_t i = pixelBytes; i < image.stride(); ++i)
      image.row(y)[i] = static_cast<uint8_t>(0xA0 + y + i);
  constexpr size_t kTrailing = 7;
  HGLOBAL block = rxtest::MakeDib(image, UINT32_MAX, kTrailing);
  auto* p = static_cast<uint8_t*>(GlobalLock(block));
  const size_t size = GlobalSize(block);
  for (size_t i = size - kTrailing; i < size; ++i) p[i] = static_cast<uint8_t>(0x5A + i);
  GlobalUnlock(block);
  return block;
}

// Widths around the four-pixel groups and the 256-pixel runs of the fast rows.
TEST(FastPaths, SmallImagesKeepTablePaddingAndTrailingBytes) {
  ASSERT_TRUE(RegisterProgressBar());
  const int widths[] = {1, 2, 3, 4, 5, 7, 8, 9, 31, 32, 33, 255, 256, 257, 300};
  uint32_t seed = 100;
  for (int width : widths) {
    for (int height : {1, 3, 8}) {
      BlockGuard source(AwkwardImage(width, height, seed++));
      for (const BlockCase& c : BlockCases()) {
        for (UINT mode : {0u, 1u}) {
          ExpectPathsAgree(c, source.block, mode,
                           c.name + " " + std::to_string(width) + "x" + std::to_string(height) +
                               " mode " + std::to_string(mode));
        }
      }
    }
  }
}

// Large enough for the per-call tables of the fast rows (a million pixels).
TEST(FastPaths, LargeImageTakesThePerCallTables) {
  BlockGuard source(AwkwardImage(1031, 1021, 77));
  for (const BlockCase& c : BlockCases()) ExpectPathsAgree(c, source.block, 0, c.name + " large");
}

// Hue and saturation and replace colour build their per-call table from 2^14
// pixels: just below that, at it, and a wide one above it.
TEST(FastPaths, ImagesAroundThePerCallTableSize) {
  for (auto [w, h] : {std::pair{127, 129}, std::pair{128, 128}, std::pair{362, 46}}) {
    BlockGuard source(AwkwardImage(w, h, 900u + uint32_t(w)));
    for (const BlockCase& c : BlockCases())
      ExpectPathsAgree(c, source.block, 0,
                       c.name + " " + std::to_string(w) + "x" + std::to_string(h));
  }
}

// (Top-down and negative-width images are refused; AdjustStatus.FrameRefusals.)
TEST(FastPaths, ImagesWithoutRowsToWalk) {
  for (auto [w, h] : {std::pair{0, 4}, std::pair{4, 0}}) {
    rxtest::Image image = rxtest::RandomImage(w, h < 0 ? -h : h, 24, 5);
    image.height = h;
    BlockGuard source(rxtest::MakeDib(image, UINT32_MAX, 5));
    for (const PixelCase& c : PixelCases()) {
      ExpectPathsAgree({c.name, [run = c.run](HGLOBAL b, UINT m) { return run(b, m, nullptr); }},
                       source.block, 0, c.name + " " + std::to_string(w) + "x" + std::to_string(h));
    }
  }
}

// ---- Every colour through every step ----------------------------------------------

// All 2^24 colours as BGR pixels (every stride-th under the sanitizers), and a
// sample of every seventh of them for the further parameter sets.
std::vector<uint8_t> ColoursEvery(uint32_t stride) {
  std::vector<uint8_t> p;
  p.reserve(3 * ((1u << 24) / stride + 1));
  for (uint32_t v = 0; v < (1u << 24); v += stride) {
    p.push_back(static_cast<uint8_t>(v));
    p.push_back(static_cast<uint8_t>(v >> 8));
    p.push_back(static_cast<uint8_t>(v >> 16));
  }
  return p;
}

enum class Colours { kEvery, kSample };

const std::vector<uint8_t>& ColoursOf(Colours which) {
  static const std::vector<uint8_t> every = ColoursEvery(SweepStride());
  static const std::vector<uint8_t> sample = ColoursEvery(7 * SweepStride());
  return which == Colours::kEvery ? every : sample;
}

// Row (in rows of 4096 pixels, both builds) against the per-pixel step applied to
// a copy of the source, for every colour.
template <class Step>
void ExpectRowsMatchTheStep(const Step& step, const std::string& label,
                            Colours colours = Colours::kEvery) {
  const std::vector<uint8_t>& in = ColoursOf(colours);
  const size_t pixels = in.size() / 3;
  std::vector<uint8_t> want = in;
  for (size_t p = 0; p < pixels; ++p) step(&in[3 * p], &want[3 * p]);
  for (Level level : rxtest::LevelsFrom(Level::kBaseline)) {
    const auto row = step.RowAt(level);
    std::vector<uint8_t> got(in.size(), 0xEE);
    constexpr size_t kRow = 4096;
    for (size_t p = 0; p < pixels; p += kRow) {
      row(step, &in[3 * p], &got[3 * p], static_cast<int64_t>(std::min(kRow, pixels - p)));
    }
    for (size_t p = 0; p < pixels; ++p) {
      const uint8_t* g = &got[3 * p];
      const uint8_t* w = &want[3 * p];
      ASSERT_TRUE(g[0] == w[0] && g[1] == w[1] && g[2] == w[2])
          << label << " " << rx::simd::LevelName(level) << ": bgr " << int(in[3 * p]) << ","
          << int(in[3 * p + 1]) << "," << int(in[3 * p + 2]) << " gave " << int(g[0]) << ","
          << int(g[1]) << "," << int(g[2]) << " instead of " << int(w[0]) << "," << int(w[1]) << ","
          << int(w[2]);
    }
  }
}

using rx::adjust::HsiShift;
using rx::adjust::HueRange;

constexpr int64_t kLargeImage = int64_t{1} << 30;

TEST(FastRows, HueSaturationForEveryColour) {
  struct Case {
    HueRange range;
    HsiShift shift;
  };
  const Case cases[] = {
      {{0, 255}, {63, 40, -20}},
      {{0, 255}, {0, 0, 0}},
      {{212, 42}, {-100, 100, 30}},
      {{21, 141}, {127, -255, 255}},
      // What only a dialog can leave: steps past the circle, deltas past the
      // bytes, bounds beyond 255; and values too large for 32-bit arithmetic.
      {{300, 40}, {300, 400, -400}},
      {{0, 255}, {int64_t{1} << 40, -(int64_t{1} << 40), int64_t{1} << 41}},
  };
  for (const Case& c : cases) {
    // Prepared as for a large image, so that the wide rows take their table.
    rx::adjust::HueSaturationStep step{c.range, c.shift};
    step.Prepare(kLargeImage);
    ExpectRowsMatchTheStep(step,
                           "hue/saturation " + std::to_string(c.range.lo) + ".." +
                               std::to_string(c.range.hi) + " shift " +
                               std::to_string(c.shift.hueStep),
                           &c - cases < 2 ? Colours::kEvery : Colours::kSample);
  }
}

TEST(FastRows, ReplaceColorForEveryColour) {
  struct Case {
    rx::adjust::ColorBox box;
    HsiShift shift;
  };
  const Case cases[] = {
      {{0, 120, 60, 180, 100, 220}, {100, -60, 25}},    // about a third of the cube
      {{-20, 300, -5, 260, 0, 255}, {-63, 255, -255}},  // every colour
      {{10, 10, 20, 20, 195, 205}, {63, 30, 0}},        // a sliver
      {{0, 255, 0, 255, 0, 255}, {-(int64_t{1} << 35), 7, -7}},
  };
  for (const Case& c : cases) {
    rx::adjust::ReplaceColorStep step{c.box, c.shift};
    step.Prepare(kLargeImage);
    ExpectRowsMatchTheStep(step, "replace colour shift " + std::to_string(c.shift.hueStep),
                           &c == cases ? Colours::kEvery : Colours::kSample);
  }
}

TEST(FastRows, CmykLevelsForEveryColour) {
  using rx::adjust::InkScaleTable;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const double factors[][4] = {
      {1.0, 1.0, 1.0, 1.0}, {1.14, 0.7, 1.6, 0.0}, {2.0, 2.0, 1.0, 1.5}, {nan, inf, -0.5, 3.0}};
  for (const auto& f : factors) {
    ExpectRowsMatchTheStep(rx::adjust::CmykLevelsStep{InkScaleTable(f[0]), InkScaleTable(f[1]),
                                                      InkScaleTable(f[2]), InkScaleTable(f[3])},
                           "CMYK levels " + std::to_string(f[0]) + " " + std::to_string(f[3]));
  }
}

TEST(FastRows, GammaAndDesaturateForEveryColour) {
  using rx::adjust::GammaTable;
  const uint32_t gammas[][3] = {{10, 200, 377}, {100, 100, 100}, {0, 1, 0xFFFFFFFFu}};
  for (const auto& g : gammas) {
    // With the byte tables, and with the pair tables of a large image.
    rx::adjust::GammaStep step{GammaTable(g[0]), GammaTable(g[1]), GammaTable(g[2])};
    ExpectRowsMatchTheStep(step, "gamma " + std::to_string(g[0]));
    step.Prepare(kLargeImage);
    ASSERT_NE(step.pairs, nullptr);
    ExpectRowsMatchTheStep(step, "gamma " + std::to_string(g[0]) + " pairs");
  }
  ExpectRowsMatchTheStep(rx::adjust::DesaturateStep{&rx::adjust::DesaturateGreyTable()},
                         "desaturate");
}

// Rows of every width around the four-pixel groups and the 256-pixel runs.
template <class Step>
void ExpectRowsOfEveryWidthMatchTheStep(const Step& step, const std::string& label) {
  std::vector<int64_t> widths;
  for (int64_t w = 1; w <= 40; ++w) widths.push_back(w);
  for (int64_t w : {250, 255, 256, 257, 260, 511, 512, 513, 1000}) widths.push_back(w);
  uint32_t seed = 1;
  for (int64_t width : widths) {
    const rxtest::Image image = rxtest::RandomImage(static_cast<int32_t>(width), 1, 24, seed++);
    const uint8_t* in = image.rows.data();
    std::vector<uint8_t> want(in, in + 3 * width);
    for (int64_t x = 0; x < width; ++x) step(in + 3 * x, &want[static_cast<size_t>(3 * x)]);
    for (Level level : rxtest::LevelsFrom(Level::kBaseline)) {
      std::vector<uint8_t> got(static_cast<size_t>(3 * width), 0xEE);
      step.RowAt(level)(step, in, got.data(), width);
      ASSERT_EQ(got, want) << label << " " << rx::simd::LevelName(level) << " width " << width;
    }
  }
}

TEST(FastRows, EveryWidth) {
  using namespace rx::adjust;
  HueSaturationStep hue{HueRange{212, 42}, HsiShift{-100, 100, 30}};
  hue.Prepare(kLargeImage);
  ExpectRowsOfEveryWidthMatchTheStep(hue, "hue/saturation");
  ReplaceColorStep replace{ColorBox{0, 255, 0, 255, 0, 255}, HsiShift{63, -40, 20}};
  replace.Prepare(kLargeImage);
  ExpectRowsOfEveryWidthMatchTheStep(replace, "replace colour");
  ExpectRowsOfEveryWidthMatchTheStep(
      CmykLevelsStep{InkScaleTable(1.14), InkScaleTable(0.7), InkScaleTable(1.6), InkScaleTable(2)},
      "CMYK levels");
  GammaStep gamma{GammaTable(10), GammaTable(200), GammaTable(377)};
  ExpectRowsOfEveryWidthMatchTheStep(gamma, "gamma");
  gamma.Prepare(kLargeImage);
  ExpectRowsOfEveryWidthMatchTheStep(gamma, "gamma pairs");
  ExpectRowsOfEveryWidthMatchTheStep(DesaturateStep{&DesaturateGreyTable()}, "desaturate");
}

TEST(FastRows, BrightnessContrastBytesEqualTheTableForEveryPair) {
  uint8_t bytes[256];
  for (int i = 0; i < 256; ++i) bytes[i] = static_cast<uint8_t>(i);
  for (Level level : rxtest::LevelsFrom(Level::kBaseline)) {
    const rx::adjust::BrightnessContrastRow row = rx::adjust::BrightnessContrastRowAt(level);
    for (int b = rx::adjust::kMinBrightnessContrast; b <= rx::adjust::kMaxBrightnessContrast; ++b) {
      for (int c = rx::adjust::kMinBrightnessContrast; c <= rx::adjust::kMaxBrightnessContrast;
           ++c) {
        const auto table = rx::adjust::BrightnessContrastTable(b, c);
        uint8_t out[256];
        row(rx::adjust::BrightnessContrastBytes::For(b, c), bytes, out, 256);
        for (int i = 0; i < 256; ++i) {
          ASSERT_EQ(out[i], table[static_cast<size_t>(i)])
              << rx::simd::LevelName(level) << " brightness " << b << " contrast " << c
              << " byte " << i;
        }
      }
    }
  }
}

// Runs of every length from 1 to 70 and from 250 to 460 bytes (the 64-byte
// blocks of the vector lookups and their tails, below and above the length at
// which a row takes its table), into a separate target and in place, against the
// table.
TEST(FastRows, BrightnessContrastRunsOfEveryLengthInPlaceAndNot) {
  std::vector<int64_t> counts;
  for (int64_t n = 1; n <= 70; ++n) counts.push_back(n);
  for (int64_t n = 250; n <= 460; ++n) counts.push_back(n);
  const std::pair<int, int> settings[] = {{-33, 37}, {100, -100}, {-100, 100}, {7, 0}};
  uint32_t seed = 3;
  for (auto [b, c] : settings) {
    const auto table = rx::adjust::BrightnessContrastTable(b, c);
    const auto bytes = rx::adjust::BrightnessContrastBytes::For(b, c);
    for (int64_t n : counts) {
      const rxtest::Image noise = rxtest::RandomImage(static_cast<int32_t>(n), 1, 8, seed++);
      const std::vector<uint8_t> in(noise.rows.begin(), noise.rows.begin() + n);
      std::vector<uint8_t> want(in.size() + 1, 0xEE);
      for (size_t i = 0; i < in.size(); ++i) want[i] = table[in[i]];
      for (Level level : rxtest::LevelsFrom(Level::kBaseline)) {
        const auto row = rx::adjust::BrightnessContrastRowAt(level);
        std::vector<uint8_t> got(in.size() + 1, 0xEE);
        row(bytes, in.data(), got.data(), n);
        std::vector<uint8_t> inPlace = in;
        inPlace.push_back(0xEE);
        row(bytes, inPlace.data(), inPlace.data(), n);
        ASSERT_EQ(got, want) << rx::simd::LevelName(level) << " " << b << " " << c << " count " << n;
        ASSERT_EQ(inPlace, want) << rx::simd::LevelName(level) << " in place, count " << n;
      }
    }
  }
}

// Every gamma value in every channel on rows that hold every byte in every
// channel, and rows of 1 to 70 pixels (the 64-pixel blocks of the vector
// lookups and their tails) into a separate target and in place.
TEST(FastRows, GammaEveryValueEveryByteAndEveryWidthInPlace) {
  using rx::adjust::GammaStep;
  using rx::adjust::GammaTable;
  std::vector<uint8_t> everyByte(3 * 256);
  for (int p = 0; p < 256; ++p) {
    for (int c = 0; c < 3; ++c) everyByte[3 * p + c] = static_cast<uint8_t>(p + 85 * c);
  }
  const auto expectLevelsAgree = [](const GammaStep& step, const std::vector<uint8_t>& in,
                                    const std::string& label) {
    const auto width = static_cast<int64_t>(in.size() / 3);
    std::vector<uint8_t> want = in;
    for (int64_t x = 0; x < width; ++x) step(&in[3 * x], &want[3 * x]);
    want.push_back(0xEE);
    for (Level level : rxtest::LevelsFrom(Level::kBaseline)) {
      std::vector<uint8_t> got(in.size() + 1, 0xEE);
      step.RowAt(level)(step, in.data(), got.data(), width);
      std::vector<uint8_t> inPlace = in;
      inPlace.push_back(0xEE);
      step.RowAt(level)(step, inPlace.data(), inPlace.data(), width);
      ASSERT_EQ(got, want) << label << " " << rx::simd::LevelName(level);
      ASSERT_EQ(inPlace, want) << label << " in place " << rx::simd::LevelName(level);
    }
  };
  for (uint32_t g = rx::adjust::kMinGamma; g <= rx::adjust::kMaxGamma; ++g) {
    const uint32_t other = rx::adjust::kMinGamma + rx::adjust::kMaxGamma - g;
    const GammaStep step{GammaTable(g), GammaTable(other), GammaTable(g * 7 % 491 + 10)};
    expectLevelsAgree(step, everyByte, "gamma " + std::to_string(g));
  }
  const GammaStep step{GammaTable(10), GammaTable(200), GammaTable(377)};
  for (int32_t width = 1; width <= 70; ++width) {
    const rxtest::Image image = rxtest::RandomImage(width, 1, 24, 500u + uint32_t(width));
    const std::vector<uint8_t> in(image.rows.begin(), image.rows.begin() + 3 * width);
    expectLevelsAgree(step, in, "gamma width " + std::to_string(width));
  }
}

// Rows of 1 to 70 and of 120 to 200 pixels (the 64-pixel groups of the vector
// rows and their masked ends), into targets at several alignments and in place,
// against the per-pixel step; the bytes around the row stay untouched. With
// `prepare`, each level's step is also prepared as for a large image.
template <class Step>
void ExpectEveryWidthInPlaceAndNot(const Step& step, const std::string& label, bool prepare) {
  std::vector<int32_t> widths;
  for (int32_t w = 1; w <= 70; ++w) widths.push_back(w);
  for (int32_t w = 120; w <= 200; ++w) widths.push_back(w);
  for (int32_t width : widths) {
    const rxtest::Image image = rxtest::RandomImage(width, 1, 24, 700u + uint32_t(width));
    const std::vector<uint8_t> in(image.rows.begin(), image.rows.begin() + 3 * width);
    std::vector<uint8_t> want = in;
    for (int32_t x = 0; x < width; ++x) step(&in[3 * x], &want[3 * x]);
    for (Level level : rxtest::LevelsFrom(Level::kBaseline)) {
      for (bool large : {false, true}) {
        if (large && !prepare) continue;
        Step s = step;
        if constexpr (requires { s.Prepare(kLargeImage, level); }) {
          if (large) s.Prepare(kLargeImage, level);
        }
        for (size_t shift : {0u, 1u, 2u, 7u, 21u, 48u}) {
          std::vector<uint8_t> got(in.size() + 64, 0xEE);
          s.RowAt(level)(s, in.data(), got.data() + shift, width);
          std::vector<uint8_t> inPlace(in.size() + 64, 0xEE);
          std::copy(in.begin(), in.end(), inPlace.begin() + static_cast<ptrdiff_t>(shift));
          s.RowAt(level)(s, inPlace.data() + shift, inPlace.data() + shift, width);
          std::vector<uint8_t> expected(in.size() + 64, 0xEE);
          std::copy(want.begin(), want.end(), expected.begin() + static_cast<ptrdiff_t>(shift));
          ASSERT_EQ(got, expected) << label << " " << rx::simd::LevelName(level) << " width "
                                   << width << " shift " << shift << (large ? " large" : "");
          ASSERT_EQ(inPlace, expected) << label << " " << rx::simd::LevelName(level)
                                       << " in place, width " << width << " shift " << shift;
        }
      }
    }
  }
}

TEST(FastRows, DesaturateAndCmykLevelsEveryWidthAndAlignmentInPlaceAndNot) {
  using namespace rx::adjust;
  ExpectEveryWidthInPlaceAndNot(DesaturateStep{&DesaturateGreyTable()}, "desaturate", true);
  ExpectEveryWidthInPlaceAndNot(
      CmykLevelsStep{InkScaleTable(1.14), InkScaleTable(0.7), InkScaleTable(1.6), InkScaleTable(2)},
      "CMYK levels", false);
}

// Every colour through the rows of a large image (streaming stores at the
// level that has them).
TEST(FastRows, DesaturateLargeImageRowsForEveryColour) {
  rx::adjust::DesaturateStep step{&rx::adjust::DesaturateGreyTable()};
  step.Prepare(kLargeImage, rx::simd::ProcessorLevel());
  ExpectRowsMatchTheStep(step, "desaturate, large image");
}

}  // namespace
