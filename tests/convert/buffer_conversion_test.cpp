// ConvertColorSpace: worked examples, the failure table, whole-pixel stepping, the
// id-10 source layout, and every pair against the restated byte loop.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "reference.h"

namespace convtest {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes bytes(n);
  for (auto& b : bytes) b = static_cast<uint8_t>(rng());
  return bytes;
}

int Convert(const Bytes& source, Bytes& target, uint32_t from, uint32_t to) {
  return ConvertColorSpace(source.data(), target.data(), static_cast<int>(source.size()), from, to,
                           0, nullptr);
}

TEST(ConvertBuffer, WorkedExamples) {
  struct Case {
    Bytes source;
    uint32_t from, to;
    Bytes target;  // what the target holds afterwards (it starts filled with 0xEE)
  };
  const std::vector<Case> cases = {
      // Components in model order, not reversed as in an image.
      {{200, 100, 50}, kRGB, kCMY, {55, 155, 205}},
      {{200, 100, 50}, kRGB, kCMYK, {0, 100, 150, 55}},
      {{0, 100, 150, 55}, kCMYK, kRGB, {200, 100, 50, 0xEE}},
      {{200, 100, 50, 10, 20, 30}, kRGB, kCMYK, {0, 100, 150, 55, 20, 10, 0, 225}},
      // Black generation from RGB: the complements of the inks.
      {{200, 100, 50}, kRGB, kUCR, {205, 105, 55, 255}},
      {{0, 0, 0}, kRGB, kUCR, {25, 25, 25, 25}},
      // ... and back: complement, then the inverse estimate.
      {{205, 105, 55, 255}, kUCR, kRGB, {197, 97, 47, 0xEE}},
      // A trailing part shorter than a pixel is stepped over.
      {{200, 100, 50, 7, 8}, kRGB, kCMY, {55, 155, 205, 0xEE, 0xEE}},
      {{0, 100, 150, 55, 1, 2, 3}, kCMYK, kRGB, {200, 100, 50, 0xEE, 0xEE, 0xEE, 0xEE}},
      {{205, 105, 55, 255, 1, 2, 3}, kUCR, kRGB, {197, 97, 47, 0xEE, 0xEE, 0xEE, 0xEE}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(NameOf(c.from)) + " to " + NameOf(c.to) + ", " +
                 std::to_string(c.source.size()) + " bytes");
    Bytes target(c.target.size(), 0xEE);
    EXPECT_EQ(Convert(c.source, target, c.from, c.to), static_cast<int>(c.source.size()));
    EXPECT_EQ(GetLastColorConvertError(), 0u);
    EXPECT_EQ(target, c.target);
  }
}

TEST(ConvertBuffer, FailureTable) {
  const Bytes source = {1, 2, 3, 4, 5, 6};
  Bytes target(8, 0xEE);
  struct Case {
    const char* name;
    const uint8_t* source;
    uint8_t* target;
    int count;
    uint32_t from, to;
    uint32_t status;
  };
  const Case cases[] = {
      {"from 0", source.data(), target.data(), 6, 0, kRGB, 2},
      {"to 11", source.data(), target.data(), 6, kRGB, 11, 2},
      {"ids checked before buffers", nullptr, nullptr, 0, 11, kRGB, 2},
      {"count 0", source.data(), target.data(), 0, kRGB, kYUV, 4},
      {"negative count", source.data(), target.data(), -3, kRGB, kYUV, 4},
      {"null source", nullptr, target.data(), 6, kRGB, kYUV, 4},
      {"null target", source.data(), nullptr, 6, kRGB, kYUV, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ConvertColorSpace(c.source, c.target, c.count, c.from, c.to, 0, nullptr), -1);
    EXPECT_EQ(GetLastColorConvertError(), c.status);
    EXPECT_EQ(target, Bytes(8, 0xEE));
  }
}

// Pairs that convert nothing: the loop runs to the end and the target stays as
// it was.
TEST(ConvertBuffer, UnsupportedPairsLeaveTheTarget) {
  const std::pair<uint32_t, uint32_t> pairs[] = {
      {kRGB, kRGB},  {kYUV, kYUV}, {kCMYK, kCMYK}, {kYUV, kUCR}, {kCMY, kUCR},
      {kCMYK, kUCR}, {kUCR, kUCR}, {kUCR, kCMYK},  {kUCR, kYUV}, {kUCR, kLAB},
  };
  const Bytes source = RandomBytes(24, 5);
  for (auto [from, to] : pairs) {
    SCOPED_TRACE(std::string(NameOf(from)) + " to " + NameOf(to));
    Bytes target(32, 0xEE);
    EXPECT_EQ(Convert(source, target, from, to), 24);
    EXPECT_EQ(GetLastColorConvertError(), 0u);
    EXPECT_EQ(target, Bytes(32, 0xEE));
  }
}

// Every pair, on counts that end on and off a whole pixel, against the restated
// loop. The source is exactly `count` bytes long, so a read past it shows up
// under the address sanitizer; the target has one guard byte per pixel.
TEST(ConvertBuffer, EveryPairMatchesTheByteLoop) {
  for (uint32_t from = kRGB; from <= kUCR; ++from) {
    for (uint32_t to = kRGB; to <= kUCR; ++to) {
      for (size_t count : {3u, 4u, 5u, 7u, 8u, 12u, 13u, 301u, 4096u}) {
        SCOPED_TRACE(std::string(NameOf(from)) + " to " + NameOf(to) + ", count " +
                     std::to_string(count));
        const Bytes source = RandomBytes(count, from * 1000 + to * 10 + uint32_t(count));
        Bytes target(count * 4 / 3 + 4, 0xEE);
        Bytes expected = target;
        ReferenceConvertBuffer(source, expected, from, to);
        EXPECT_EQ(Convert(source, target, from, to), static_cast<int>(count));
        EXPECT_EQ(GetLastColorConvertError(), 0u);
        EXPECT_EQ(target, expected);
      }
    }
  }
}

}  // namespace
}  // namespace convtest
