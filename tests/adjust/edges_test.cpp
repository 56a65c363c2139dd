// The adjustments' edge cases on small hand-made images: hue ranges that wrap,
// the match box of colour replacement, the CMYK level cases, gamma bytes, empty
// images, and brightness/contrast on palette images.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "adjust_calls.h"

namespace {

using namespace adjust_test;
using adjust_ref::Rgb;

// Reads the pixels top to bottom and left to right, the order in which ImageOf() takes them, so
// index i of a result belongs to index i of the input. PixelAt() reads three bytes per pixel, so
// the block must be 24-bit.
std::vector<Rgb> PixelsOf(HGLOBAL block) {
  const rxtest::Image image = rxtest::ReadDib(block);
  std::vector<Rgb> pixels;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) pixels.push_back(PixelAt(image, x, y));
  return pixels;
}

// Runs `run` on a one-row image of `pixels` and returns the resulting pixels.
std::vector<Rgb> Adjust(const std::vector<Rgb>& pixels,
                        const std::function<HGLOBAL(HGLOBAL)>& run) {
  BlockGuard in(rxtest::MakeDib(ImageOf(static_cast<int>(pixels.size()), 1, pixels)));
  BlockGuard out(run(in.block));
  EXPECT_NE(out.block, nullptr) << "status " << GetLastColorConvertError();
  // An empty vector lets a caller's size check or at(0) end the test, and keeps a null block away
  // from ReadDib().
  if (!out.block) return {};
  return PixelsOf(out.block);
}

int HueByte(Rgb c) { return adjust_ref::RgbToHsi(c).h; }

// With all three changes 0, a selected pixel still goes to HSI and back, which can shift it by
// rounding, so it is compared with that round trip; an unselected one must keep its exact bytes.
// As the low bound 212 is greater than the high bound 42, the range selects hue >= 212 or hue <=
// 42, both bounds included.
TEST(HueSaturationRanges, WrappingRangeSelectsBothEndsOfTheCircle) {
  // Hue bytes around both bounds of 300..60 degrees (bytes 212 and below 42).
  std::vector<Rgb> pixels;
  for (int r = 0; r < 256; r += 3) pixels.push_back({static_cast<uint8_t>(r), 40, 200});
  for (int g = 0; g < 256; g += 3) pixels.push_back({220, static_cast<uint8_t>(g), 30});
  pixels.push_back({128, 128, 128});  // grey: hue byte 0
  const auto out =
      Adjust(pixels, [](HGLOBAL h) { return ColorHueSaturation(h, 0, 0, 0, 300, 60, 0, nullptr); });
  ASSERT_EQ(out.size(), pixels.size());
  int selected = 0, kept = 0;
  for (size_t i = 0; i < pixels.size(); ++i) {
    const int hue = HueByte(pixels[i]);
    const adjust_ref::Hsi hsi = adjust_ref::RgbToHsi(pixels[i]);
    const Rgb roundTrip = adjust_ref::HsiToRgb(hsi.h, hsi.s, hsi.i);
    if (hue >= 212 || hue <= 42) {
      EXPECT_EQ(out[i], roundTrip) << "hue " << hue;
      ++selected;
    } else {
      EXPECT_EQ(out[i], pixels[i]) << "hue " << hue << " must be copied exactly";
      ++kept;
    }
  }
  EXPECT_GT(selected, 10);
  EXPECT_GT(kept, 10);
}

// Grey has saturation 0 and hue byte 0, so raising the saturation by 100 tints it exactly when the
// range holds byte 0.
TEST(HueSaturationRanges, GreyIsSelectedOnlyByRangesHoldingHueZero) {
  const Rgb grey{100, 100, 100};
  const Rgb hueZero = adjust_ref::HsiToRgb(0, 100, adjust_ref::RgbToHsi(grey).i);
  struct Case {
    UINT start, end;
    bool selected;
  };
  // Bounds are compared after scaling to bytes: 1..2 degrees becomes 0..1 and holds 0, while 2..3
  // becomes 1..2 and does not. 0..0 stands for all hues.
  const Case cases[] = {{0, 0, true},     {0, 360, true}, {300, 60, true}, {0, 30, true},
                        {10, 350, false}, {1, 2, true},   {2, 3, false}};
  for (const Case& c : cases) {
    const auto out = Adjust({grey}, [&](HGLOBAL h) {
      return ColorHueSaturation(h, 0, 100, 0, c.start, c.end, 0, nullptr);
    });
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], c.selected ? hueZero : grey) << c.start << ".." << c.end;
  }
  EXPECT_NE(hueZero, grey);
}

// The hue circle is 255 steps long, not 256: 200 + 127 = 327 wraps to 72, and 10 - 127 = -117
// wraps to 138. Saturation and intensity stay as they were.
TEST(HueSaturationRanges, HalfTurnsMoveHueBytesAsOnTheCircle) {
  // Pixels whose hue bytes are 200 and 10; 180 degrees (k = 127) and -180.
  auto withHue = [](int hue) {
    for (int r = 0; r < 256; ++r)
      for (int b = 0; b < 256; ++b) {
        const Rgb c{static_cast<uint8_t>(r), 0, static_cast<uint8_t>(b)};
        if (HueByte(c) == hue) return c;
        const Rgb d{static_cast<uint8_t>(r), static_cast<uint8_t>(b), 0};
        if (HueByte(d) == hue) return d;
      }
    ADD_FAILURE() << "no colour of hue byte " << hue;
    return Rgb{};
  };
  const Rgb pixel200 = withHue(200);
  const Rgb pixel10 = withHue(10);
  const auto forward = Adjust(
      {pixel200}, [](HGLOBAL h) { return ColorHueSaturation(h, 180, 0, 0, 0, 0, 0, nullptr); });
  const auto backward = Adjust(
      {pixel10}, [](HGLOBAL h) { return ColorHueSaturation(h, -180, 0, 0, 0, 0, 0, nullptr); });
  const adjust_ref::Hsi a = adjust_ref::RgbToHsi(pixel200), b = adjust_ref::RgbToHsi(pixel10);
  EXPECT_EQ(forward.at(0), adjust_ref::HsiToRgb(72, a.s, a.i));
  EXPECT_EQ(backward.at(0), adjust_ref::HsiToRgb(138, b.s, b.i));
}

// The box is inclusive: red 195 to 205 matches and 194 or 206 does not, while green and blue with
// tolerance 0 accept just 20 and 10. Only red has a tolerance, so giving it to another channel
// would change which cases match.
TEST(ReplaceColorBox, BoundsAndChannelOrder) {
  // colour blue 10, green 20, red 200; tolerance red 5, green 0, blue 0.
  const RastelloColor color{10, 20, 200};
  const RastelloTolerance tolerance{5, 0, 0};
  struct Case {
    Rgb pixel;
    bool matches;
  };
  const Case cases[] = {
      {{200, 20, 10}, true},  {{195, 20, 10}, true},  {{205, 20, 10}, true},
      {{194, 20, 10}, false}, {{206, 20, 10}, false}, {{200, 21, 10}, false},
      {{200, 19, 10}, false}, {{200, 20, 11}, false}, {{200, 20, 9}, false},
      {{10, 20, 200}, false},  // the channels swapped
  };
  std::vector<Rgb> pixels;
  for (const Case& c : cases) pixels.push_back(c.pixel);
  const auto out = Adjust(
      pixels, [&](HGLOBAL h) { return ReplaceColor(h, color, tolerance, 90, 30, 0, 0, nullptr); });
  ASSERT_EQ(out.size(), pixels.size());
  for (size_t i = 0; i < pixels.size(); ++i) {
    const adjust_ref::Hsi hsi = adjust_ref::RgbToHsi(pixels[i]);
    // 90 degrees is 63 hue steps, and a sum above 255 wraps by 255: 200 + 63 = 263 gives 8, while
    // 255 itself stays. Saturation is limited to 255 instead of wrapping.
    const int hue = hsi.h + 63 > 255 ? hsi.h + 63 - 255 : hsi.h + 63;
    const Rgb changed = adjust_ref::HsiToRgb(hue, std::min(hsi.s + 30, 255), hsi.i);
    EXPECT_EQ(out[i], cases[i].matches ? changed : pixels[i])
        << int(pixels[i].r) << "," << int(pixels[i].g) << "," << int(pixels[i].b);
  }
}

// The ramp's red steps by 5 and so never equals 128, which leaves the appended grey as the sole
// match at tolerance 0. At tolerance 255 the box from 128 - 255 to 128 + 255 covers each possible
// byte.
TEST(ReplaceColorBox, ZeroToleranceMatchesOnlyTheColourAndFullToleranceEverything) {
  std::vector<Rgb> pixels;
  for (int v = 0; v < 256; v += 5)
    pixels.push_back(
        {static_cast<uint8_t>(v), static_cast<uint8_t>(255 - v), static_cast<uint8_t>(v / 2)});
  pixels.push_back({128, 128, 128});
  const adjust_ref::Step everyPixel =
      adjust_ref::ReplaceColorStep({128, 128, 128}, {255, 255, 255}, 100, 50, -10);
  const auto all = Adjust(pixels, [](HGLOBAL h) {
    return ReplaceColor(h, RastelloColor{128, 128, 128}, RastelloTolerance{255, 255, 255}, 142, 50,
                        -10, 0, nullptr);
  });
  const auto exact = Adjust(pixels, [](HGLOBAL h) {
    return ReplaceColor(h, RastelloColor{128, 128, 128}, RastelloTolerance{0, 0, 0}, 142, 50, -10,
                        0, nullptr);
  });
  ASSERT_EQ(all.size(), pixels.size());
  ASSERT_EQ(exact.size(), pixels.size());
  for (size_t i = 0; i < pixels.size(); ++i) {
    Rgb changed{};
    ASSERT_TRUE(everyPixel(pixels[i], changed));
    EXPECT_EQ(all[i], changed) << i;
    const bool isColour = pixels[i] == Rgb{128, 128, 128};
    EXPECT_EQ(exact[i], isColour ? changed : pixels[i]) << i;
  }
}

// Each ink is 255 minus its channel; black K is the least of the three and is taken out of them.
// After scaling, each ink plus black is limited to 255 and subtracted from 255. For 30, 90, 200
// the inks are 225, 165, 55 and K is 55, leaving 170, 110, 0; with black at -100 the result is 85,
// 145, 255.
TEST(CmykLevelsCases, HandWorkedPixels) {
  struct Case {
    int cyan, magenta, yellow, black;
    Rgb in, out;
  };
  const Case cases[] = {
      {0, 0, 0, 0, {37, 190, 4}, {37, 190, 4}},           // factors 1: the pixel itself
      {0, 0, 0, -100, {100, 100, 100}, {255, 255, 255}},  // no black: grey to white
      {0, 0, 0, -100, {30, 90, 200}, {85, 145, 255}},     // (255 − C, 255 − M, 255 − Y)
      {100, 0, 0, 0, {0, 255, 255}, {0, 255, 255}},       // C 255 doubled, limited
      {14, 0, 0, 0, {205, 255, 255}, {198, 255, 255}},    // C 50 → 57
      {-100, -100, -100, 0, {10, 20, 30}, {30, 30, 30}},  // only black left (K = 225)
      {100, 0, 0, 0, {50, 200, 200}, {0, 200, 200}},      // C′ + K′ = 310: full ink, no red
  };
  for (const Case& c : cases) {
    const auto out = Adjust({c.in}, [&](HGLOBAL h) {
      return ColorCMYKLevels(h, c.cyan, c.magenta, c.yellow, c.black, 0, nullptr);
    });
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], c.out) << int(c.in.r) << "," << int(c.in.g) << "," << int(c.in.b)
                             << " levels " << c.cyan << " " << c.magenta << " " << c.yellow << " "
                             << c.black << " gave " << int(out[0].r) << "," << int(out[0].g) << ","
                             << int(out[0].b);
  }
}

// A gamma g raises the byte to the power ln g / ln 100 and cuts the fraction: 10 is a square root
// (128 gives 11.3, so 11), 100 leaves the byte alone, and 200 is a power of about 1.15 (64 gives
// 119, while 128 passes 255 and is limited).
TEST(GammaCases, ChannelsTakeTheirOwnGamma) {
  const std::vector<Rgb> pixels = {{16, 64, 0}, {64, 128, 1}, {128, 200, 255}, {255, 1, 77}};
  const auto out =
      Adjust(pixels, [](HGLOBAL h) { return GammaCorrection(h, 10, 200, 100, 0, nullptr); });
  const std::vector<Rgb> expected = {{4, 119, 0}, {8, 255, 1}, {11, 255, 255}, {15, 1, 77}};
  EXPECT_EQ(out, expected);
}

// Successive calls with gammas coming back after others: each call gives every
// byte its own gamma's result, whatever the calls before used.
TEST(GammaCases, RepeatedAndChangingGammasGiveEachCallsOwnResults) {
  auto expected = [](uint32_t gamma, int v) {
    const double p = std::pow(double(v), std::log(double(gamma)) / std::log(100.0));
    return uint8_t(p >= 255.0 ? 255 : p > 0.0 ? int(p) : 0);
  };
  std::vector<Rgb> pixels;
  // v, 255 - v and v ^ 0x5A each run through all 256 bytes and differ from one another at every
  // position, so each channel meets every byte and mixed-up channels show.
  for (int v = 0; v < 256; ++v) pixels.push_back({uint8_t(v), uint8_t(255 - v), uint8_t(v ^ 0x5A)});
  // Triples come back after others, as 10, 200, 100 does three times, and single gammas move
  // between channels, as 499 goes from blue to green. A table kept from an earlier call or for
  // another channel would then give other bytes.
  const uint32_t calls[][3] = {{10, 200, 100}, {37, 37, 499}, {250, 10, 73},   {500, 123, 200},
                               {10, 200, 100}, {73, 73, 73},  {11, 499, 37},  {37, 37, 499},
                               {100, 100, 100}, {10, 200, 100}};
  for (const auto& g : calls) {
    const auto out = Adjust(pixels, [&](HGLOBAL h) { return GammaCorrection(h, g[0], g[1], g[2], 0, nullptr); });
    ASSERT_EQ(out.size(), pixels.size());
    for (size_t x = 0; x < pixels.size(); ++x) {
      const Rgb want{expected(g[0], pixels[x].r), expected(g[1], pixels[x].g), expected(g[2], pixels[x].b)};
      ASSERT_EQ(out[x], want) << "gammas " << g[0] << ", " << g[1] << ", " << g[2] << " at " << x;
    }
  }
}

TEST(AdjustEmptyImages, ZeroWidthOrHeightGiveAnUnchangedCopy) {
  for (auto [w, h] : {std::pair{0, 4}, std::pair{4, 0}, std::pair{0, 0}}) {
    rxtest::Image image = rxtest::BlankImage(w, h, 24);
    BlockGuard in(rxtest::MakeDib(image, UINT32_MAX, 7));  // a few stray bytes after the rows
    {
      auto* p = static_cast<uint8_t*>(GlobalLock(in.block));
      // Fills everything after the 40-byte header with a varying pattern, so the comparison shows
      // that these bytes are carried over and not left zero.
      for (size_t i = 40; i < GlobalSize(in.block); ++i) p[i] = static_cast<uint8_t>(i * 37);
      GlobalUnlock(in.block);
    }
    for (const PixelCase& c : PixelCases()) {
      BlockGuard out(c.run(in.block, 0, nullptr));
      ASSERT_NE(out.block, nullptr) << c.name << " " << w << "x" << h;
      EXPECT_EQ(rxtest::BlockBytes(out.block), rxtest::BlockBytes(in.block)) << c.name;
    }
  }
}

TEST(BrightnessContrastPalettes, OnlyTheColourTableChanges) {
  for (uint16_t bits : {uint16_t{4}, uint16_t{8}}) {
    rxtest::Image image = rxtest::RandomImage(13, 5, bits, 40 + bits);
    BlockGuard in(rxtest::MakeDib(image));
    BlockGuard out(ColorBrightnessContrast(in.block, -33, 37, 0));
    ASSERT_NE(out.block, nullptr);
    const auto table = adjust_ref::BrightnessContrastTable(-33, 37);
    rxtest::Image expected = image;
    // Entries are blue, green, red and a fourth byte that stays untouched; the pixel rows hold
    // indices and must come through unchanged.
    for (size_t e = 0; e < expected.colorTable.size(); e += 4)
      for (size_t c = 0; c < 3; ++c) expected.colorTable[e + c] = table[image.colorTable[e + c]];
    BlockGuard want(rxtest::MakeDib(expected));
    EXPECT_EQ(rxtest::BlockBytes(out.block), rxtest::BlockBytes(want.block)) << bits << " bits";
  }
}

TEST(BrightnessContrastLayout, ComputedSizeAndZeroPadding) {
  // 5 pixels wide: 15 bytes of pixels and one padding byte per row, which the
  // source fills and the result leaves 0. biSizeImage 0 gets the computed size.
  rxtest::Image image = rxtest::RandomImage(5, 3, 24, 9);
  for (int y = 0; y < 3; ++y) image.row(y)[15] = 0xAA;
  BlockGuard in(rxtest::MakeDib(image, 0));
  BlockGuard out(ColorBrightnessContrast(in.block, 50, 0, 0));
  ASSERT_NE(out.block, nullptr);
  const auto table = adjust_ref::BrightnessContrastTable(50, 0);
  rxtest::Image expected = image;
  for (int y = 0; y < 3; ++y) {
    for (int i = 0; i < 15; ++i) expected.row(y)[i] = table[image.row(y)[i]];
    expected.row(y)[15] = 0;
  }
  BlockGuard want(rxtest::MakeDib(expected));  // biSizeImage 48
  EXPECT_EQ(rxtest::HeaderOf(out.block).biSizeImage, 48u);
  EXPECT_EQ(rxtest::BlockBytes(out.block), rxtest::BlockBytes(want.block));

  // A stated pixel area larger than the rows: the result holds that much, and
  // the bytes past the rows stay 0.
  BlockGuard larger(rxtest::MakeDib(image, 60, 12));
  BlockGuard out2(ColorBrightnessContrast(larger.block, 50, 0, 0));
  ASSERT_NE(out2.block, nullptr);
  const auto bytes = rxtest::BlockBytes(out2.block);
  ASSERT_EQ(bytes.size(), 40u + 60u);
  const auto head = rxtest::BlockBytes(want.block);
  // Bytes 20 to 23 are biSizeImage, which is 60 here and 48 in the reference, so they are left
  // out. The reference ends at byte 88, and the 12 bytes from there to 99 are checked separately.
  for (size_t i = 0; i < head.size(); ++i)
    if (i < 20 || i >= 24) {
      ASSERT_EQ(bytes[i], head[i]) << i;
    }
  for (size_t i = head.size(); i < bytes.size(); ++i) EXPECT_EQ(bytes[i], 0) << i;
}

// A non-zero biSizeImage below the rows' size: the rows fit the block, so they
// are adjusted in full (a palette image's rows copied in full) and the result
// equals the correctly stated image's, the stated size kept in its header.
TEST(BrightnessContrastLayout, StatedPixelAreaSmallerThanTheRows) {
  // Rows are padded to 4 bytes, so the full sizes are 48 for 5x3 at 24 bits, 32 for 7x4 at 8, 16
  // for 9x2 at 4 and 24 for 6x3 at 8. 47 is one byte short, and 45 is the pixel bytes without
  // their padding.
  struct Case {
    int width, height;
    uint16_t bits;
    uint32_t stated;
  } cases[] = {{5, 3, 24, 1}, {5, 3, 24, 45}, {5, 3, 24, 47}, {7, 4, 8, 1},
               {7, 4, 8, 27}, {9, 2, 4, 7},   {6, -3, 8, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " at " << c.bits
                                    << " bits, biSizeImage " << c.stated);
    rxtest::Image image = rxtest::RandomImage(c.width, c.height < 0 ? -c.height : c.height,
                                              c.bits, 31);
    // The rows are generated for a positive height and the sign is set afterwards; a negative
    // height marks a top-down image.
    image.height = c.height;
    BlockGuard exact(rxtest::MakeDib(image));
    BlockGuard in(rxtest::MakeDib(image, c.stated));
    BlockGuard want(ColorBrightnessContrast(exact.block, -40, 25, 0));
    BlockGuard out(ColorBrightnessContrast(in.block, -40, 25, 0));
    ASSERT_NE(want.block, nullptr);
    ASSERT_NE(out.block, nullptr);
    EXPECT_EQ(rxtest::HeaderOf(out.block).biSizeImage, c.stated);
    // The stated size is the sole difference allowed between the two results, so it is patched
    // into the reference before comparing.
    PutHeader32(want.block, kBiSizeImage, c.stated);
    EXPECT_EQ(rxtest::BlockBytes(out.block), rxtest::BlockBytes(want.block));
  }
}

TEST(BrightnessContrastLayout, TopDownPaletteImageIsAdjusted) {
  rxtest::Image image = rxtest::RandomImage(6, 4, 8, 3);
  BlockGuard in(rxtest::MakeDib(image));
  PutHeader32(in.block, kBiHeight, static_cast<uint32_t>(-4));
  BlockGuard out(ColorBrightnessContrast(in.block, 20, 20, 0));
  ASSERT_NE(out.block, nullptr);
  const auto table = adjust_ref::BrightnessContrastTable(20, 20);
  auto want = rxtest::BlockBytes(in.block);
  // The table of 256 four-byte entries starts at byte 40, right after the header. want began as
  // the input's bytes, so the rows and the negative height must match too.
  for (size_t e = 0; e < 256; ++e)
    for (size_t c = 0; c < 3; ++c) want[40 + 4 * e + c] = table[want[40 + 4 * e + c]];
  EXPECT_EQ(rxtest::BlockBytes(out.block), want);
}

}  // namespace
