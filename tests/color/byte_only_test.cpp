// The eight conversions that work on bytes alone, over all their inputs, against
// the byte formulas written out here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "color/conversions.h"
#include "reference.h"
#include "sweep.h"

namespace {

using namespace rx::color;

using colortest::Mismatches;

// Puts byte 0 in the lowest bits, the layout the packed CMYK results also use. It takes a pointer
// so that it can wrap a conversion call directly, since the conversions return their output
// pointer.
uint32_t Pack3(const uint8_t* b) { return b[0] | b[1] << 8 | b[2] << 16; }

TEST(ByteOnlyConversions, CmyAndRgbAreComplementsOverAllInputs) {
  Mismatches cmy_to_rgb, rgb_to_cmy;
  for (uint32_t v = 0; v < (1u << 24); ++v) {
    uint8_t in[3];
    colortest::Unpack(v, in, 3);
    // One expected value serves both directions because a complement is its own inverse: bytes 10,
    // 20, 30 give 245, 235, 225 either way.
    const uint32_t want = (255 - in[0]) | (255 - in[1]) << 8 | (255 - in[2]) << 16;
    uint8_t out[3];
    // Both calls write the same out buffer, so each result must be packed into its own integer
    // before the next call overwrites it.
    const uint32_t got_rgb = Pack3(CMYtoRGB(out, in));
    const uint32_t got_cmy = Pack3(RGBtoCMY(out, in));
    // The first argument is the failure condition, so it is true when the values differ. The sweep
    // goes on after a mismatch, and the count is judged once at the end.
    cmy_to_rgb.Check(got_rgb != want, v, got_rgb, want);
    rgb_to_cmy.Check(got_cmy != want, v, got_cmy, want);
  }
  EXPECT_EQ(cmy_to_rgb.count, 0u) << cmy_to_rgb.first;
  EXPECT_EQ(rgb_to_cmy.count, 0u) << rgb_to_cmy.first;
}

TEST(ByteOnlyConversions, BlackIsTheSmallestInkOverAllInputs) {
  Mismatches from_cmy, from_rgb;
  for (uint32_t v = 0; v < (1u << 24); ++v) {
    uint8_t in[3];
    colortest::Unpack(v, in, 3);
    {
      const int c = in[0], m = in[1], y = in[2];
      const int k = std::min({c, m, y});
      // Taking K out of each ink leaves at least one of them at 0: inks 10, 20, 30 become 0, 10,
      // 20 with K 10. The cast of k must come before the shift, because a K of 128 or more moved
      // up 24 bits does not fit a signed int.
      const uint32_t want = uint32_t(c - k) | uint32_t(m - k) << 8 | uint32_t(y - k) << 16 |
                            uint32_t(k) << 24;
      const uint32_t got = CMYtoCMYK(in);
      from_cmy.Check(got != want, v, got, want);
    }
    {
      const int c = 255 - in[0], m = 255 - in[1], y = 255 - in[2];
      const int k = std::min({c, m, y});
      const uint32_t want = uint32_t(c - k) | uint32_t(m - k) << 8 | uint32_t(y - k) << 16 |
                            uint32_t(k) << 24;
      const uint32_t got = RGBtoCMYK(in);
      from_rgb.Check(got != want, v, got, want);
    }
  }
  EXPECT_EQ(from_cmy.count, 0u) << "CMYtoCMYK " << from_cmy.first;
  EXPECT_EQ(from_rgb.count, 0u) << "RGBtoCMYK " << from_rgb.first;
}

// Each output byte depends on its ink and K only: every (ink, K) pair is seen in
// every channel, the three channels holding different inks.
TEST(ByteOnlyConversions, InkSumsSaturateAtFullInkForEveryInkAndBlack) {
  Mismatches to_cmy, to_rgb;
  for (uint32_t ink = 0; ink < 256; ++ink) {
    for (uint32_t k = 0; k < 256; ++k) {
      // The casts wrap modulo 256, so while ink runs over 0..255 each channel also takes every
      // value once: ink 200 gives 200, 29 and 114. This covers all pairs in 65,536 steps instead
      // of 2^32 inputs.
      const uint8_t in[4] = {uint8_t(ink), uint8_t(ink + 85), uint8_t(ink + 170), uint8_t(k)};
      uint32_t want_cmy = 0, want_rgb = 0;
      for (int i = 0; i < 3; ++i) {
        // k is 32 bits wide, so the sum cannot wrap before it is compared: 200 + 100 is 300 and
        // becomes 255, which leaves 0 in the RGB result.
        const uint32_t sum = in[i] + k > 255 ? 255 : in[i] + k;
        want_cmy |= sum << (8 * i);
        want_rgb |= (255 - sum) << (8 * i);
      }
      uint8_t out[3];
      // Reports only the first ink and K; the other two inks follow from it by adding 85 and 170
      // modulo 256.
      const uint32_t input = ink | k << 24;
      const uint32_t got_cmy = Pack3(CMYKtoCMY(out, in));
      const uint32_t got_rgb = Pack3(CMYKtoRGB(out, in));
      to_cmy.Check(got_cmy != want_cmy, input, got_cmy, want_cmy);
      to_rgb.Check(got_rgb != want_rgb, input, got_rgb, want_rgb);
    }
  }
  EXPECT_EQ(to_cmy.count, 0u) << "CMYKtoCMY " << to_cmy.first;
  EXPECT_EQ(to_rgb.count, 0u) << "CMYKtoRGB " << to_rgb.first;
}

// CMYtoYIQ and CMYtoYUV complement the bytes and take the RGB route.
TEST(ByteOnlyConversions, CmyToLumaModelsComplementTheBytesFirst) {
  const bool full = colortest::FullSweeps();
  Mismatches to_yiq, to_yuv;
  colortest::ForEachInput(3, full, 1u << 18, 0xC0FFEEu, [&](uint32_t v) {
    uint8_t in[3];
    colortest::Unpack(v, in, 3);
    // The complement has to be taken on the bytes. Working out 1 - C / 255 in doubles can give a
    // neighbouring value, and truncation may then turn it into a different output byte.
    const uint8_t rgb[3] = {uint8_t(255 - in[0]), uint8_t(255 - in[1]), uint8_t(255 - in[2])};
    const ref::Bytes yiq = ref::GeneralRule(ref::RGB, ref::YIQ, rgb);
    const ref::Bytes yuv = ref::GeneralRule(ref::RGB, ref::YUV, rgb);
    const uint32_t want_yiq = Pack3(yiq.data()), want_yuv = Pack3(yuv.data());
    uint8_t out[3];
    const uint32_t got_yiq = Pack3(CMYtoYIQ(out, in));
    const uint32_t got_yuv = Pack3(CMYtoYUV(out, in));
    to_yiq.Check(got_yiq != want_yiq, v, got_yiq, want_yiq);
    to_yuv.Check(got_yuv != want_yuv, v, got_yuv, want_yuv);
  });
  EXPECT_EQ(to_yiq.count, 0u) << "CMYtoYIQ " << to_yiq.first;
  EXPECT_EQ(to_yuv.count, 0u) << "CMYtoYUV " << to_yuv.first;
}

}  // namespace

namespace {

double Limit01(double v) { return std::clamp(v, 0.0, 1.0); }

// Black generation with under-colour removal, over every RGB input.
TEST(UnderColourRemoval, MatchesRestatementOverAllInputs) {
  Mismatches bad;
  const bool full = colortest::FullSweeps();
  colortest::ForEachInput(3, full, 1u << 18, 0xBEEFu, [&](uint32_t v) {
    uint8_t in[3];
    colortest::Unpack(v, in, 3);
    const double c = 1 - in[0] / 255.0, m = 1 - in[1] / 255.0, y = 1 - in[2] / 255.0;
    const double n = std::min({c, m, y});
    // Black starts at a smallest ink of 0.3 and reaches 0.9 at full ink. Grey 179 has n of about
    // 0.298 and gets no K; grey 178 has about 0.302, giving K of about 0.0025 and a stored byte of
    // 254.
    const double k = n < 0.3 ? 0.0 : (n - 0.3) * 0.9 / 0.7;
    const double u = 0.1 * n;
    const double inks[4] = {c - u, m - u, y - u, k};
    uint32_t want = 0;
    for (int i = 0; i < 4; ++i) {
      // Stores complements, so 255 means no ink. For RGB 200, 100, 50 the smallest ink is 0.2157
      // and u is 0.0216; the first ink is then 0.1941, and 255 * 0.8059 = 205.5 is cut to 205.
      want |= uint32_t(std::trunc(255 * (1 - Limit01(inks[i])))) << (8 * i);
    }
    const uint32_t got = RGBtoCMYKUcr(in);
    bad.Check(got != want, v, got, want);
  });
  EXPECT_EQ(bad.count, 0u) << bad.first;
}

// The inverse estimate: each output byte depends on its ink and K only.
TEST(UnderColourRemoval, InverseMatchesRestatementForEveryInkAndBlack) {
  Mismatches bad;
  for (uint32_t ink = 0; ink < 256; ++ink) {
    for (uint32_t k = 0; k < 256; ++k) {
      const uint8_t in[4] = {uint8_t(ink), uint8_t(ink + 85), uint8_t(ink + 170), uint8_t(k)};
      // Solves the black rule for n and takes a tenth of it, the amount removed from each ink. K 0
      // gives n = 0.3 whatever smaller value it came from, so e is then 0.03. The result is an
      // estimate: ink 50 with K 0 returns 197, though RGB 200 produced it.
      const double e = ((k / 255.0 + 0.3857142857142858) / 1.2857142857142858) * 0.1;
      uint32_t want = 0;
      for (int i = 0; i < 3; ++i) {
        // The limit matters here: ink 255 plus e is above 1, and without it a negative number
        // would be converted to unsigned, which is undefined.
        want |= uint32_t(std::trunc(255 * (1 - Limit01(in[i] / 255.0 + e)))) << (8 * i);
      }
      uint8_t out[3];
      const uint32_t got = Pack3(CMYKUcrtoRGB(out, in));
      bad.Check(got != want, ink | k << 24, got, want);
    }
  }
  EXPECT_EQ(bad.count, 0u) << bad.first;
}

}  // namespace
