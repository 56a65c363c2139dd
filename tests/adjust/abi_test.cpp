// ReplaceColor takes two 3-byte structures by value. Called through a function
// pointer of its declared type, from a program that links the shared library,
// the bytes must arrive in their places: the match box tells colour from
// tolerance and each channel from the others.
#include <gtest/gtest.h>

#include <algorithm>

#include "adjust_calls.h"

namespace {

using namespace adjust_test;
using adjust_ref::Rgb;

using ReplaceColorFn = decltype(&ReplaceColor);

TEST(ReplaceColorAbi, StructuresByValueThroughTheExport) {
  // volatile: the call cannot be resolved or inlined at compile time.
  volatile ReplaceColorFn replace = &ReplaceColor;
  struct Case {
    RastelloColor color;          // blue, green, red
    RastelloTolerance tolerance;  // red, green, blue
  };
  const Case cases[] = {
      {{10, 20, 200}, {5, 0, 0}},
      {{200, 20, 10}, {0, 0, 5}},
      {{30, 140, 90}, {0, 7, 0}},
      {{0, 255, 128}, {1, 2, 3}},
  };
  // Every pixel within 8 of each case's colour in each channel, so that a swap
  // of any two bytes changes which of them match.
  for (const Case& c : cases) {
    std::vector<Rgb> pixels;
    for (int dr = -8; dr <= 8; dr += 4)
      for (int dg = -8; dg <= 8; dg += 4)
        for (int db = -8; db <= 8; db += 4)
          pixels.push_back({static_cast<uint8_t>(std::clamp(c.color.red + dr, 0, 255)),
                            static_cast<uint8_t>(std::clamp(c.color.green + dg, 0, 255)),
                            static_cast<uint8_t>(std::clamp(c.color.blue + db, 0, 255))});
    const rxtest::Image image = ImageOf(static_cast<int>(pixels.size()), 1, pixels);
    BlockGuard in(rxtest::MakeDib(image));
    BlockGuard out(replace(in.block, c.color, c.tolerance, 90, 80, -30, 0, nullptr));
    ASSERT_NE(out.block, nullptr);
    const adjust_ref::Step step = adjust_ref::ReplaceColorStep(
        Rgb{c.color.red, c.color.green, c.color.blue},
        Rgb{c.tolerance.red, c.tolerance.green, c.tolerance.blue}, 63, 80, -30);
    const rxtest::Image got = rxtest::ReadDib(out.block);
    const rxtest::Image want = adjust_ref::ApplyByColumns(image, step);
    EXPECT_EQ(got.rows, want.rows)
        << "colour " << int(c.color.blue) << "," << int(c.color.green) << "," << int(c.color.red);
    int changed = 0;
    for (size_t i = 0; i < pixels.size(); ++i)
      changed += PixelAt(want, static_cast<int>(i), 0) != pixels[i];
    EXPECT_GT(changed, 0);
    EXPECT_LT(changed, static_cast<int>(pixels.size()));
  }
}

}  // namespace
