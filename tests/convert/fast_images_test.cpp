// Whole images and buffers at every level and at the plain one: the same result
// blocks byte for byte (header, colour table, row padding and trailing bytes
// included), for every pair of ids, at the small widths where the end of a row
// falls in a partial block, on a sample photograph, and for buffers whose
// target overlaps the source.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "blocks.h"
#include "convert/dib_conversion.h"
#include "reference.h"
#include "test_dib.h"
#include "tests/support/level_scope.h"

namespace convtest {
namespace {

// The plain level for its lifetime, however the test ends.
class FastPathsOff : public rxtest::LevelScope {
 public:
  FastPathsOff() : LevelScope(rx::simd::Level::kPlain) {}
};

std::vector<uint8_t> Converted(HGLOBAL src, uint32_t from, uint32_t to) {
  Block result(ConvertDIBColorSpace(src, from, to, 0, nullptr));
  EXPECT_TRUE(result) << NameOf(from) << " to " << NameOf(to);
  return result ? rxtest::BlockBytes(result.get()) : std::vector<uint8_t>{};
}

// A tagged random image whose padding bytes, trailing bytes and (when
// `colorTable`) colour table are not zero, so that a result that lost any of
// them shows it.
Block NoisyImage(int32_t width, int32_t height, uint32_t fromId, bool colorTable, uint32_t seed) {
  rxtest::Image image = RandomTaggedImage(width, height, fromId, seed);
  std::mt19937 rng(seed);
  for (auto& b : image.rows) b = static_cast<uint8_t>(rng());
  if (colorTable) {
    image.clrUsed = 3;
    image.colorTable.resize(12);
    for (auto& b : image.colorTable) b = static_cast<uint8_t>(rng());
  }
  Block block(rxtest::MakeDib(image, UINT32_MAX, 7));
  auto* p = static_cast<uint8_t*>(GlobalLock(block.get()));
  const size_t size = GlobalSize(block.get());
  for (size_t k = 1; k <= 7; ++k) p[size - k] = static_cast<uint8_t>(rng());
  GlobalUnlock(block.get());
  return block;
}

TEST(FastImages, EveryPairAtSmallWidthsMatchesPlainPath) {
  for (int32_t width : {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33}) {
    for (uint32_t from = kRGB; from <= kLAB; ++from) {
      const uint32_t seed = 100u * uint32_t(width) + from;
      // A new 32-bit or 24-bit result has no room for a colour table: those
      // conversions get a source without one.
      Block withTable = NoisyImage(width, 3, from, true, seed);
      Block withoutTable = NoisyImage(width, 3, from, false, seed);
      for (uint32_t to = kRGB; to <= kUCR; ++to) {
        if (to == from) continue;
        const bool newBlock = from == kCMYK || to == kCMYK || to == kUCR;
        HGLOBAL src = newBlock ? withoutTable.get() : withTable.get();
        SCOPED_TRACE(std::string(NameOf(from)) + " to " + NameOf(to) + ", width " +
                     std::to_string(width));
        std::vector<uint8_t> plain;
        {
          FastPathsOff off;
          plain = Converted(src, from, to);
        }
        for (rx::simd::Level level : rxtest::LevelsFrom(rx::simd::Level::kBaseline)) {
          const rxtest::LevelScope scope(level);
          EXPECT_EQ(Converted(src, from, to), plain) << rx::simd::LevelName(level);
        }
      }
    }
  }
}

// Images of more than 8 MiB, whose unpadded rows go to the span as one run (and
// take its streaming stores), and a padded width whose rows do not.
TEST(FastImages, LargeComplementsMatchPlainPath) {
  for (int32_t width : {2100, 2101}) {
    Block rgb = NoisyImage(width, 1400, kRGB, true, 900u + uint32_t(width));
    std::vector<uint8_t> plainCmy, plainBack;
    {
      FastPathsOff off;
      plainCmy = Converted(rgb.get(), kRGB, kCMY);
    }
    for (rx::simd::Level level : rxtest::LevelsFrom(rx::simd::Level::kBaseline)) {
      const rxtest::LevelScope scope(level);
      Block cmy(ConvertDIBColorSpace(rgb.get(), kRGB, kCMY, 0, nullptr));
      ASSERT_TRUE(cmy);
      EXPECT_EQ(rxtest::BlockBytes(cmy.get()), plainCmy)
          << rx::simd::LevelName(level) << " width " << width;
      std::vector<uint8_t> back = Converted(cmy.get(), kCMY, kRGB);
      {
        FastPathsOff off;
        EXPECT_EQ(back, Converted(cmy.get(), kCMY, kRGB))
            << rx::simd::LevelName(level) << " width " << width;
      }
    }
  }
}

TEST(FastImages, PhotographRoundTripsMatchPlainPath) {
  const rxtest::Image photo = rxtest::LoadSample("coffee.png");
  Block rgb = MakeBlock(photo);
  for (uint32_t id = kYUV; id <= kUCR; ++id) {
    SCOPED_TRACE(NameOf(id));
    Block fastTo(ConvertDIBColorSpace(rgb.get(), kRGB, id, 0, nullptr));
    ASSERT_TRUE(fastTo);
    std::vector<uint8_t> plainTo;
    {
      FastPathsOff off;
      plainTo = Converted(rgb.get(), kRGB, id);
    }
    EXPECT_EQ(rxtest::BlockBytes(fastTo.get()), plainTo);
    if (id == kUCR) continue;  // never a source
    const std::vector<uint8_t> fastBack = Converted(fastTo.get(), id, kRGB);
    FastPathsOff off;
    EXPECT_EQ(fastBack, Converted(fastTo.get(), id, kRGB));
  }
}

TEST(FastImages, BuffersMatchPlainPath) {
  std::mt19937 rng(77);
  for (uint32_t from = kRGB; from <= kUCR; ++from) {
    for (uint32_t to = kRGB; to <= kUCR; ++to) {
      SCOPED_TRACE(std::string(NameOf(from)) + " to " + NameOf(to));
      std::vector<uint8_t> source(3 * 4 * 41 + 2);
      for (auto& b : source) b = static_cast<uint8_t>(rng());
      const int count = static_cast<int>(source.size()) - 4;  // room for the id-10 read
      std::vector<uint8_t> plain(source.size() * 2, 0xEE);
      int m = 0;
      {
        FastPathsOff off;
        m = ConvertColorSpace(source.data(), plain.data(), count, from, to, 0, nullptr);
      }
      for (rx::simd::Level level : rxtest::LevelsFrom(rx::simd::Level::kBaseline)) {
        const rxtest::LevelScope scope(level);
        std::vector<uint8_t> fast(source.size() * 2, 0xEE);
        const int n = ConvertColorSpace(source.data(), fast.data(), count, from, to, 0, nullptr);
        EXPECT_EQ(n, m) << rx::simd::LevelName(level);
        EXPECT_EQ(fast, plain) << rx::simd::LevelName(level);
      }
    }
  }
}

// A target that overlaps the source (in place, or shifted by a few bytes either
// way) gets what the plain loop, reading each pixel just before writing its
// result, leaves there.
TEST(FastImages, OverlappingBuffersMatchPlainPath) {
  std::mt19937 rng(78);
  for (uint32_t from = kRGB; from <= kLAB; ++from) {
    for (uint32_t to = kRGB; to <= kUCR; ++to) {
      for (int shift : {0, 3, -3, 5, 40, -40}) {
        SCOPED_TRACE(std::string(NameOf(from)) + " to " + NameOf(to) + ", target at " +
                     std::to_string(shift));
        std::vector<uint8_t> start(600);
        for (auto& b : start) b = static_cast<uint8_t>(rng());
        const int count = 240;
        std::vector<uint8_t> fast = start, plain = start;
        const int n = ConvertColorSpace(fast.data() + 100, fast.data() + 100 + shift, count, from,
                                        to, 0, nullptr);
        int m = 0;
        {
          FastPathsOff off;
          m = ConvertColorSpace(plain.data() + 100, plain.data() + 100 + shift, count, from, to, 0,
                                nullptr);
        }
        EXPECT_EQ(n, m);
        EXPECT_EQ(fast, plain);
      }
    }
  }
}

}  // namespace
}  // namespace convtest
