// The adjustments' tables and small helpers against values worked out by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "adjust/brightness_contrast.h"
#include "adjust/cmyk_levels.h"
#include "adjust/desaturate.h"
#include "adjust/gamma_correction.h"
#include "adjust/hsi_shift.h"
#include "reference.h"
#include "sweep.h"

namespace {

using namespace rx::adjust;

// The expected values follow (index + B - 128) * (1 + C / 128) + 128, cut to a whole number and
// limited to 0..255. Brightness therefore acts first and contrast stretches the result about 128.
// For -33 and 37 at index 100: 100 - 42 = 58, which is 70 below 128; 70 * 175 / 128 is about 95.7,
// leaving 32.3 and so 32. Applying contrast first would give 47.
TEST(BrightnessContrastTable, HandWorkedEntries) {
  struct Case {
    int brightness, contrast, index, expected;
  };
  const Case cases[] = {
      {50, 0, 0, 64},      {50, 0, 191, 255},  {50, 0, 100, 164},    // B = 64
      {-100, 0, 127, 0},   {-100, 0, 191, 63}, {-100, 0, 255, 127},  // B = -128
      {0, 100, 100, 72},   {0, 100, 128, 128}, {0, 100, 191, 254},   // C = 128
      {0, 100, 192, 255},  {-33, 37, 100, 32}, {-33, 37, 200, 169},  // B = -42, C = 47
      {-33, 37, 255, 244}, {100, 100, 0, 128}, {100, 100, 255, 255},
  };
  for (const Case& c : cases) {
    const auto table = BrightnessContrastTable(c.brightness, c.contrast);
    EXPECT_EQ(table[static_cast<size_t>(c.index)], c.expected)
        << "brightness " << c.brightness << " contrast " << c.contrast << " index " << c.index;
  }
}

// Contrast -100 makes the stretch about 128 zero, so each index lands on 128 whatever brightness
// added before it. The 77 case pins that order: a shift applied after the contrast would move the
// flat table away from 128.
TEST(BrightnessContrastTable, IdentityAndFlatExtremes) {
  const auto identity = BrightnessContrastTable(0, 0);
  const auto flat = BrightnessContrastTable(0, -100);
  const auto flatBright = BrightnessContrastTable(77, -100);
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(identity[static_cast<size_t>(i)], i);
    EXPECT_EQ(flat[static_cast<size_t>(i)], 128) << i;
    EXPECT_EQ(flatBright[static_cast<size_t>(i)], 128) << i;
  }
}

TEST(BrightnessContrastTable, EveryValuePairMatchesRestatement) {
  for (int b = kMinBrightnessContrast; b <= kMaxBrightnessContrast; ++b) {
    for (int c = kMinBrightnessContrast; c <= kMaxBrightnessContrast; ++c) {
      // Compares whole tables, so one wrong entry fails the pair. The assertion stops at the first
      // bad pair, and the message names it.
      ASSERT_EQ(BrightnessContrastTable(b, c), adjust_ref::BrightnessContrastTable(b, c))
          << "brightness " << b << " contrast " << c;
    }
  }
}

TEST(CmykLevels, FactorFormsAndTheFourteenPercentCase) {
  EXPECT_EQ(LevelFactor(0), 1.0);
  EXPECT_EQ(LevelFactor(100), 2.0);
  EXPECT_EQ(LevelFactor(-100), 0.0);
  EXPECT_EQ(LevelFactor(-50), 0.5);
  // 14 / 100 + 1 lies above 1.14 and 50 times it just above 57; 114 / 100 lies
  // below, and would give 56.
  EXPECT_GT(LevelFactor(14), 1.14);
  EXPECT_GT(50 * LevelFactor(14), 57.0);
  EXPECT_LT(50 * (114 / 100.0), 57.0);
  EXPECT_EQ(InkScaleTable(LevelFactor(14))[50], 57);
  EXPECT_EQ(InkScaleTable(114 / 100.0)[50], 56);
  // Every level: the table is truncate(b × factor) limited to 0..255.
  for (int level = kMinLevel; level <= kMaxLevel; ++level) {
    const double f = adjust_ref::LevelFactor(level);
    // Exact equality of the doubles is intended: a factor one unit in the last place off can move
    // a product across a whole number, as at 14 percent. Once this holds, building the table from
    // f below is the same as building it from LevelFactor.
    ASSERT_EQ(LevelFactor(level), f) << level;
    const auto table = InkScaleTable(f);
    for (int b = 0; b < 256; ++b) {
      // Only the upper limit is written out, because the product cannot be negative while the
      // factor is at least 0. Negative factors are covered by the next test.
      const double expected = std::min(std::trunc(b * f), 255.0);
      ASSERT_EQ(table[static_cast<size_t>(b)], expected) << "level " << level << " byte " << b;
    }
  }
}

TEST(CmykLevels, FactorsADialogMayLeave) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double factor;
    int byte, expected;
  };
  const Case cases[] = {{-0.5, 200, 0}, {-1e300, 1, 0},  {nan, 9, 0},      {inf, 1, 255},
                        {inf, 0, 0},    {1e300, 3, 255}, {-0.001, 255, 0}, {3.0, 85, 255}};
  for (const Case& c : cases) {
    EXPECT_EQ(InkScaleTable(c.factor)[static_cast<size_t>(c.byte)], c.expected)
        << "factor " << c.factor << " byte " << c.byte;
  }
}

// The expected byte is the input raised to ln(gamma) / ln(100), truncated and limited to 255.
// Gamma 10 gives exponent 0.5, a square root: 128 becomes 11.3 and so 11. Gamma 200 gives about
// 1.15, taking 64 to 119.7 and so 119, while 127 already passes 255.
TEST(GammaTable, HandWorkedBytes) {
  struct Case {
    unsigned gamma;
    int byte, expected;
  };
  const Case cases[] = {{10, 16, 4},    {10, 64, 8},     {10, 128, 11},   {10, 255, 15},
                        {200, 64, 119}, {200, 127, 255}, {200, 128, 255}, {200, 255, 255},
                        {100, 77, 77},  {500, 2, 2},     {500, 3, 4}};
  for (const Case& c : cases) {
    EXPECT_EQ(GammaTable(c.gamma)[static_cast<size_t>(c.byte)], c.expected)
        << "gamma " << c.gamma << " byte " << c.byte;
  }
}

// The power is taken of the raw byte, not of byte / 255, so 1 is a fixed point for every gamma and
// 255 is not. Byte 0 stays 0 only while the exponent is positive, that is for gamma above 1. At
// gamma 100 the exponent is 1, which must return each byte without losing a step to truncation.
TEST(GammaTable, FixedPointsAndIdentity) {
  for (unsigned g = kMinGamma; g <= kMaxGamma; ++g) {
    const auto table = GammaTable(g);
    ASSERT_EQ(table[0], 0) << g;
    ASSERT_EQ(table[1], 1) << g;
  }
  const auto identity = GammaTable(100);
  for (int v = 0; v < 256; ++v) EXPECT_EQ(identity[static_cast<size_t>(v)], v);
}

TEST(GammaTable, ValuesADialogMayLeave) {
  // g = 0: exponent −∞, so 0 → +∞ (255), 1 → 1, larger bytes → 0. g = 1: exponent 0.
  const auto zero = GammaTable(0);
  EXPECT_EQ(zero[0], 255);
  EXPECT_EQ(zero[1], 1);
  EXPECT_EQ(zero[2], 0);
  const auto one = GammaTable(1);
  EXPECT_EQ(one[0], 1);  // pow(0, 0) = 1
  EXPECT_EQ(one[200], 1);
  const auto huge = GammaTable(0xFFFFFFFFu);
  EXPECT_EQ(huge[1], 1);
  EXPECT_EQ(huge[2], 28);  // exponent ln(2^32 - 1) / ln(100), about 4.816
  EXPECT_EQ(huge[10], 255);
}

// Steps are degrees * 255 / 360 truncated toward zero, so opposite angles give opposite steps: 180
// gives 127.5 and so 127, -180 gives -127. Rounding down would turn -180 into -128 and -1 into -1
// instead of 0. The reference is held to the same hand values, so the two cannot be wrong together
// here.
TEST(HueSteps, DegreesOnTheByteScale) {
  const std::pair<int, int> cases[] = {{180, 127}, {-180, -127}, {90, 63},   {-90, -63},
                                       {142, 100}, {-142, -100}, {300, 212}, {60, 42},
                                       {360, 255}, {0, 0},       {1, 0},     {-1, 0}};
  for (auto [degrees, steps] : cases) {
    EXPECT_EQ(DegreesToHueSteps(degrees), steps) << degrees;
    EXPECT_EQ(adjust_ref::HueSteps(degrees), steps) << degrees;
  }
}

// Both bounds are inclusive. When lo is above hi the range runs through 255 and 0: 212..42, the
// steps for 300 and 60 degrees, selects 212..255 and 0..42. Equal bounds must count as a plain
// range of one hue; treated as wrapping, 7..7 would select every hue, which the hue 8 case rules
// out.
TEST(HueRange, PlainAndWrappingRanges) {
  struct Case {
    uint32_t lo, hi;
    int hue;
    bool selected;
  };
  const Case cases[] = {
      {0, 255, 0, true},
      {0, 255, 255, true},
      {50, 100, 49, false},
      {50, 100, 50, true},
      {50, 100, 100, true},
      {50, 100, 101, false},
      {212, 42, 212, true},
      {212, 42, 255, true},
      {212, 42, 0, true},
      {212, 42, 42, true},
      {212, 42, 43, false},
      {212, 42, 100, false},
      {212, 42, 211, false},
      {7, 7, 7, true},
      {7, 7, 8, false},
      // Bounds a dialog leaves outside 0..255 compare unsigned.
      {0xFFFFFFFFu, 10, 10, true},
      {0xFFFFFFFFu, 10, 11, false},
      {300, 400, 255, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ((HueRange{c.lo, c.hi}.Contains(static_cast<uint8_t>(c.hue))), c.selected)
        << c.lo << ".." << c.hi << " hue " << c.hue;
  }
}

// Hue wraps by 255, not 256: 200 + 127 = 327 becomes 72, and 10 - 127 = -117 becomes 138. Byte 255
// is left alone by a zero shift, yet one step on from it is 1, as 255 and 0 are the same angle.
// Saturation and intensity stop at 0 and 255 instead of wrapping. The 2^40 shifts need 64-bit
// sums, since their low 32 bits are zero and a narrowed shift would change nothing.
TEST(HsiShift, HueWrapsOnTheTwoHundredFiftyFiveStepCircle) {
  struct Case {
    int64_t k, ds, di;
    int h, s, i;
    int eh, es, ei;
  };
  const Case cases[] = {
      {127, 0, 0, 200, 9, 9, 72, 9, 9},     {-127, 0, 0, 10, 9, 9, 138, 9, 9},
      {100, 0, 0, 200, 9, 9, 45, 9, 9},     {-100, 0, 0, 50, 9, 9, 205, 9, 9},
      {0, 0, 0, 255, 0, 0, 255, 0, 0},      {1, 0, 0, 255, 0, 0, 1, 0, 0},
      {-1, 0, 0, 0, 0, 0, 254, 0, 0},       {0, 100, -100, 0, 200, 50, 0, 255, 0},
      {0, -255, 255, 0, 10, 10, 0, 0, 255}, {0, 1LL << 40, -(1LL << 40), 0, 1, 1, 0, 255, 0},
  };
  for (const Case& c : cases) {
    uint8_t hsi[3] = {static_cast<uint8_t>(c.h), static_cast<uint8_t>(c.s),
                      static_cast<uint8_t>(c.i)};
    HsiShift{c.k, c.ds, c.di}.Apply(hsi);
    EXPECT_EQ(hsi[0], c.eh) << "k " << c.k << " from " << c.h;
    EXPECT_EQ(hsi[1], c.es);
    EXPECT_EQ(hsi[2], c.ei);
  }
}


// The grey table replaces the per-pixel HSI round trip: it must give the round
// trip's bytes for every colour (a dense seeded sample under sanitizers).
TEST(DesaturateGreyTable, EqualsTheHsiRoundTripForEveryColour) {
  const auto& table = DesaturateGreyTable();
  const bool full = !adjust_test::Sanitized() || std::getenv("RX_FULL_SWEEP") != nullptr;
  // A stride of 97 visits 172,961 of the 2^24 colours. It is odd, so the low byte still runs
  // through all 256 values.
  const uint32_t stride = full ? 1 : 97;
  const adjust_ref::Step roundTrip = adjust_ref::DesaturateStep();
  for (uint32_t v = 0; v < (1u << 24); v += stride) {
    const adjust_ref::Rgb c{static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
                            static_cast<uint8_t>(v)};
    adjust_ref::Rgb expected{};
    roundTrip(c, expected);
    // The step works on pixels in blue, green, red order, while v and the reference colour are
    // built with red first. Mixing up the orders would still pass for greys but not for other
    // colours.
    const uint8_t bgr[3] = {c.b, c.g, c.r};
    uint8_t out[3];
    DesaturateStep{&table}(bgr, out);
    ASSERT_TRUE(out[0] == expected.b && out[1] == expected.g && out[2] == expected.r)
        << "rgb " << int(c.r) << "," << int(c.g) << "," << int(c.b);
  }
}

}  // namespace
