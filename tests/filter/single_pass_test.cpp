// The 3 × 3 built-in kinds' single pass against the row pipeline at the plain
// level, and the pixel loops of every build (the grey derivation, the channel
// move) against the per-pixel formulas.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "convolution_calls.h"
#include "filter/interleaved_pixels.h"
#include "filter/pixel_grey.h"
#include "level_scope.h"
#include "test_dib.h"

namespace filter_test {
namespace {

using rxtest::Level;

rxtest::Image RandomImage(int width, int height, std::mt19937& rng) {
  rxtest::Image image = rxtest::BlankImage(width, height, 24);
  for (uint8_t& byte : image.rows) byte = static_cast<uint8_t>(rng());
  MarkPadding(image);
  return image;
}

// Every width 1 … 70 and height 1 … 5 (narrower and shorter than the kernel, the
// vector steps' tails, several chunks of none), random bytes so that the deltas
// clamp and the channels saturate: each level's result block and source block,
// new block and in place, must be the plain level's bytes.
TEST(SinglePass, EveryLevelGivesThePlainBytes) {
  std::mt19937 rng(0x3A3u);
  const std::vector<Level> levels = rxtest::AvailableLevels();
  ASSERT_EQ(levels.front(), Level::kPlain);
  for (int width = 1; width <= 70; ++width) {
    for (int height = 1; height <= 5; ++height) {
      const rxtest::Image image = RandomImage(width, height, rng);
      for (WORD kind : {WORD{3}, WORD{4}, WORD{5}, WORD{6}}) {
        for (UINT greyMode : {0u, 1u}) {
          for (UINT createNew : {0u, 1u}) {
            Request request;
            request.kind = kind;
            request.size = 3;
            request.greyMode = greyMode;
            request.createNew = createNew;
            Filtered plain;
            {
              rxtest::LevelScope scope(Level::kPlain);
              plain = RunFilter(image, request);
            }
            ASSERT_TRUE(plain.returned);
            for (Level level : levels) {
              if (level == Level::kPlain) continue;
              rxtest::LevelScope scope(level);
              const Filtered fast = RunFilter(image, request);
              SCOPED_TRACE(::testing::Message()
                           << rx::simd::LevelName(level) << " kind " << kind << " grey "
                           << greyMode << " new " << createNew << " " << width << " x "
                           << height);
              ASSERT_EQ(fast.status, plain.status);
              ASSERT_EQ(fast.sameBlock, plain.sameBlock);
              ASSERT_EQ(fast.resultBytes, plain.resultBytes);
              ASSERT_EQ(fast.sourceAfter, plain.sourceAfter);
            }
          }
        }
      }
    }
  }
}

// Every colour, in rows whose widths step through the vector loop's tail (the
// row ends right after the last pixel, so a read past it would show under the
// sanitizers), both grey modes.
TEST(SinglePass, VectorGreyOfEveryColour) {
  if (rx::simd::ProcessorLevel() < Level::kAvx2) GTEST_SKIP() << "no AVX2 on this processor";
  std::vector<uint8_t> pixels;
  pixels.reserve(3u << 24);
  for (uint32_t c = 0; c < (1u << 24); ++c) {
    pixels.push_back(static_cast<uint8_t>(c));
    pixels.push_back(static_cast<uint8_t>(c >> 8));
    pixels.push_back(static_cast<uint8_t>(c >> 16));
  }
  for (uint32_t greyMode : {0u, 1u}) {
    std::vector<uint16_t> grey(1u << 24, 0xFFFF);
    int64_t start = 0;
    for (int64_t width = 1; start < (int64_t{1} << 24); width = width % 97 + 1) {
      const int64_t count = std::min<int64_t>(width * 41, (int64_t{1} << 24) - start);
      std::vector<uint8_t> row(pixels.begin() + 3 * start, pixels.begin() + 3 * (start + count));
      rx::filter::GreyRowAvx2(row.data(), count, greyMode, grey.data() + start);
      start += count;
    }
    for (uint32_t c = 0; c < (1u << 24); ++c) {
      const uint8_t expected = rx::filter::PixelGrey(static_cast<uint8_t>(c),
                                                     static_cast<uint8_t>(c >> 8),
                                                     static_cast<uint8_t>(c >> 16), greyMode);
      ASSERT_EQ(grey[c], expected) << "colour " << std::hex << c << " mode " << greyMode;
    }
  }
}

// Every byte moved by every delta -255 … 255, in place and into another row, by
// each build of the channel move, in rows whose widths step through the vector
// loop's tail.
TEST(PixelLoops, EveryByteMovesByEveryDelta) {
  struct Move {
    const char* name;
    rx::filter::MovePixelsFn move;
    Level needs;
  };
  const Move moves[] = {{"baseline", &rx::filter::MovePixels, Level::kBaseline},
                        {"avx2", &rx::filter::MovePixelsAvx2, Level::kAvx2}};
  std::vector<uint8_t> source;
  std::vector<uint16_t> deltas;
  for (int d = -255; d <= 255; ++d) {
    for (int b = 0; b < 256; ++b) {
      source.insert(source.end(), {static_cast<uint8_t>(b), static_cast<uint8_t>(255 - b),
                                   static_cast<uint8_t>(b ^ 0x55)});
      deltas.push_back(static_cast<uint16_t>(d));
    }
  }
  const int64_t pixels = static_cast<int64_t>(deltas.size());
  std::vector<uint8_t> expected(source.size());
  for (size_t i = 0; i < source.size(); ++i)
    expected[i] = static_cast<uint8_t>(
        std::clamp(source[i] + static_cast<int16_t>(deltas[i / 3]), 0, 255));
  for (const Move& m : moves) {
    if (rx::simd::ProcessorLevel() < m.needs) continue;
    for (bool inPlace : {false, true}) {
      SCOPED_TRACE(::testing::Message() << m.name << (inPlace ? " in place" : " into a new row"));
      std::vector<uint8_t> out = inPlace ? source : std::vector<uint8_t>(source.size(), 0xA5);
      int64_t start = 0;
      for (int64_t width = 1; start < pixels; width = width % 53 + 1) {
        const int64_t count = std::min<int64_t>(width * 7, pixels - start);
        // Each row on its own, ending right after its last pixel.
        std::vector<uint8_t> row(source.begin() + 3 * start, source.begin() + 3 * (start + count));
        std::vector<uint8_t> result = inPlace ? row : std::vector<uint8_t>(row.size(), 0xA5);
        m.move(row.data(), inPlace ? row.data() : result.data(), deltas.data() + start, count);
        std::copy(inPlace ? row.begin() : result.begin(), inPlace ? row.end() : result.end(),
                  out.begin() + 3 * start);
        start += count;
      }
      for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], expected[i]) << "byte " << int(source[i]) << " delta "
                                       << static_cast<int16_t>(deltas[i / 3]);
    }
  }
}

}  // namespace
}  // namespace filter_test
