// Worked examples and edge cases of the colour formulas, byte encodings and
// per-pixel conversions, with values worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "color/conversions.h"
#include "color/encoding.h"
#include "color/formulas.h"
#include "color/model.h"

namespace rx::color {
namespace {

std::string PairName(Model from, Model to) {
  return std::string(ModelName(from)) + "to" + std::string(ModelName(to));
}

// Runs any of the 72 conversions; a CMYK result comes back as its 4 bytes.
std::array<int, 4> ConvertPixel(Model from, Model to, std::array<uint8_t, 4> in) {
  std::array<int, 4> result{-1, -1, -1, -1};
  if (to == Model::kCMYK) {
    const uint32_t packed = CmykConverter(from)(in.data());
    for (int i = 0; i < 4; ++i) result[i] = static_cast<int>((packed >> (8 * i)) & 0xFF);
  } else {
    uint8_t out[3];
    PixelConverter(from, to)(out, in.data());
    for (int i = 0; i < 3; ++i) result[i] = out[i];
  }
  return result;
}

struct PixelCase {
  Model from;
  Model to;
  std::array<uint8_t, 4> in;
  std::array<int, 4> expected;  // -1 where the result has no fourth byte
};

using M = Model;
const PixelCase kPixelCases[] = {
    // The luma of white sums to one unit in the last place below 1: 254, not 255.
    {M::kRGB, M::kYIQ, {255, 255, 255}, {254, 127, 127, -1}},
    {M::kRGB, M::kYUV, {255, 255, 255}, {254, 127, 127, -1}},
    {M::kRGB, M::kYIQ, {0, 0, 0}, {0, 127, 127, -1}},
    {M::kRGB, M::kYUV, {0, 0, 0}, {0, 127, 127, -1}},
    {M::kCMY, M::kYIQ, {0, 0, 0}, {254, 127, 127, -1}},
    // Black's hue −1 clamps to byte 0.
    {M::kRGB, M::kHSV, {0, 0, 0}, {0, 0, 0, -1}},
    {M::kRGB, M::kHSI, {255, 0, 0}, {0, 255, 127, -1}},
    {M::kHSI, M::kRGB, {0, 255, 127}, {254, 0, 0, -1}},
    {M::kHSI, M::kRGB, {0, 255, 128}, {255, 0, 0, -1}},
    // A conversion and its inverse can lose one step to truncation.
    {M::kRGB, M::kHSV, {128, 64, 32}, {14, 191, 128, -1}},
    {M::kHSV, M::kRGB, {14, 191, 128}, {128, 63, 32, -1}},
    // Hue byte 255 is 360 degrees, the same as hue 0.
    {M::kHSV, M::kRGB, {255, 255, 255}, {255, 0, 0, -1}},
    {M::kHSV, M::kRGB, {0, 255, 255}, {255, 0, 0, -1}},
    {M::kRGB, M::kLAB, {0, 0, 0}, {0, 150, 110, -1}},
    {M::kRGB, M::kLAB, {255, 255, 255}, {255, 150, 110, -1}},
    {M::kRGB, M::kLAB, {255, 0, 0}, {156, 250, 255, -1}},  // b clamped
    {M::kRGB, M::kXYZ, {255, 255, 255}, {255, 254, 255, -1}},
    {M::kCMY, M::kCMYK, {10, 20, 30}, {0, 10, 20, 10}},
    {M::kRGB, M::kCMYK, {255, 128, 0}, {0, 127, 255, 0}},
    {M::kCMYK, M::kRGB, {10, 20, 30, 40}, {205, 195, 185, -1}},
    {M::kCMYK, M::kCMY, {10, 20, 30, 40}, {50, 60, 70, -1}},
    // YIQ source whose B goes negative: S above 1 clamps to 255.
    {M::kYIQ, M::kHSV, {128, 200, 60}, {39, 255, 166, -1}},
    // ... and whose CMYK has Y + K = 342.
    {M::kYIQ, M::kCMYK, {128, 200, 60}, {0, 16, 254, 88}},
    // Ink sums above 255 are full ink: 254 + 88 gives 255 (no light left), not the
    // 86 an 8-bit sum would wrap to.
    {M::kCMYK, M::kCMY, {0, 16, 254, 88}, {88, 104, 255, -1}},
    {M::kCMYK, M::kRGB, {0, 16, 254, 88}, {167, 151, 0, -1}},
    // CMY sources take R = 1 − C/255 in doubles, which is not the same double as
    // (255 − C)/255: complementing first gives 133 in the last byte here.
    {M::kCMY, M::kHSI, {91, 220, 24}, {197, 204, 132, -1}},
    {M::kRGB, M::kHSI, {164, 35, 231}, {197, 204, 133, -1}},
};

TEST(PixelConversion, WorkedExamples) {
  for (const PixelCase& c : kPixelCases) {
    EXPECT_EQ(ConvertPixel(c.from, c.to, c.in), c.expected)
        << PairName(c.from, c.to) << " of " << int{c.in[0]} << ", " << int{c.in[1]} << ", "
        << int{c.in[2]} << ", " << int{c.in[3]};
  }
}

TEST(PixelConversion, CmykTargetPacksCyanInTheLowByte) {
  const uint8_t cmy[3] = {10, 20, 30};
  EXPECT_EQ(CMYtoCMYK(cmy), 0x0A140A00u);  // K 10, Y 20, M 10, C 0
  const uint8_t rgb[3] = {255, 128, 0};
  EXPECT_EQ(RGBtoCMYK(rgb), 0x00FF7F00u);
}

TEST(PixelConversion, GreysKeepLabChromaBytes) {
  int previous_l = -1;
  for (int g = 0; g < 256; ++g) {
    const uint8_t grey[3] = {uint8_t(g), uint8_t(g), uint8_t(g)};
    uint8_t lab[3];
    RGBtoLAB(lab, grey);
    EXPECT_EQ(lab[1], 150) << g;
    EXPECT_EQ(lab[2], 110) << g;
    EXPECT_GE(lab[0], previous_l) << g;
    previous_l = lab[0];
  }
}

// The result may be written over the source (image code converts in place).
TEST(PixelConversion, OutputMayAliasInput) {
  const uint8_t samples[][4] = {{0, 0, 0, 0}, {255, 255, 255, 255}, {128, 200, 60, 7},
                                {91, 220, 24, 130}, {13, 250, 77, 201}};
  for (Model from : kAllModels) {
    for (Model to : kAllModels) {
      const Pixel3Fn fn = PixelConverter(from, to);
      if (fn == nullptr) continue;
      for (const auto& s : samples) {
        uint8_t separate[3];
        fn(separate, s);
        uint8_t in_place[4];
        std::memcpy(in_place, s, 4);
        EXPECT_EQ(fn(in_place, in_place), in_place);
        EXPECT_EQ(std::memcmp(separate, in_place, 3), 0) << PairName(from, to);
      }
    }
  }
}

TEST(PixelConversion, RuntimeLookupCoversEveryPairOnce) {
  std::set<const void*> seen;
  for (Model from : kAllModels) {
    EXPECT_EQ(CmykConverter(from) == nullptr, from == Model::kCMYK) << ModelName(from);
    if (CmykConverter(from) != nullptr) seen.insert(reinterpret_cast<const void*>(CmykConverter(from)));
    for (Model to : kAllModels) {
      const Pixel3Fn fn = PixelConverter(from, to);
      EXPECT_EQ(fn == nullptr, from == to || to == Model::kCMYK) << PairName(from, to);
      if (fn != nullptr) seen.insert(reinterpret_cast<const void*>(fn));
    }
  }
  EXPECT_EQ(seen.size(), 72u);
  // The table is filled by name: spot-check that names and models agree.
  EXPECT_EQ(PixelConverter(Model::kYIQ, Model::kHSV), &YIQtoHSV);
  EXPECT_EQ(PixelConverter(Model::kHSV, Model::kYIQ), &HSVtoYIQ);
  EXPECT_EQ(PixelConverter(Model::kCMYK, Model::kLAB), &CMYKtoLAB);
  EXPECT_EQ(CmykConverter(Model::kXYZ), &XYZtoCMYK);
}

TEST(PixelConversion, ModelNamesRoundTrip) {
  for (Model m : kAllModels) EXPECT_EQ(ModelFromName(ModelName(m)), m);
  EXPECT_FALSE(ModelFromName("rgb").has_value());
  EXPECT_FALSE(ModelFromName("CMYKX").has_value());
}

// ---- Black generation with under-colour removal -------------------------------

TEST(UnderColourRemoval, Examples) {
  struct Case {
    std::array<uint8_t, 3> rgb;
    std::array<int, 4> complements;
  };
  const Case cases[] = {
      {{0, 0, 0}, {25, 25, 25, 25}},
      {{255, 255, 255}, {255, 255, 255, 255}},
      {{200, 100, 50}, {205, 105, 55, 255}},
  };
  for (const Case& c : cases) {
    const uint32_t packed = RGBtoCMYKUcr(c.rgb.data());
    std::array<int, 4> bytes;
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<int>((packed >> (8 * i)) & 0xFF);
    EXPECT_EQ(bytes, c.complements) << int{c.rgb[0]} << ", " << int{c.rgb[1]} << ", "
                                    << int{c.rgb[2]};
  }
  const uint8_t inks[4] = {50, 150, 200, 0};  // complements of 205, 105, 55, 255
  uint8_t rgb[3];
  EXPECT_EQ(CMYKUcrtoRGB(rgb, inks), rgb);
  EXPECT_EQ(std::vector<int>(rgb, rgb + 3), (std::vector<int>{197, 97, 47}));
}

// The black threshold: no K while the smallest ink is below 0.3 (RGB bytes above
// 178.5), then K rises. Written out by hand for bytes around the threshold.
TEST(UnderColourRemoval, BlackStartsAtThreshold) {
  for (int v = 170; v <= 190; ++v) {
    const uint8_t grey[3] = {uint8_t(v), uint8_t(v), uint8_t(v)};
    const uint32_t k_complement = RGBtoCMYKUcr(grey) >> 24;
    const double n = 1.0 - v / 255.0;
    if (n < 0.3) {
      EXPECT_EQ(k_complement, 255u) << v;
    } else {
      EXPECT_LT(k_complement, 255u) << v;
    }
  }
}

// ---- Formulas ------------------------------------------------------------------

struct KernelCase {
  const char* name;
  double* (*kernel)(const double*, double*);
  std::array<double, 3> in;
  std::array<double, 3> expected;
};

const double kGreyA = 137.71922282212 / 233.86238849999802;
const double kGreyB = 75.141546466834 / 124.610613285093;

TEST(Formulas, KernelEdgeCases) {
  const KernelCase cases[] = {
      {"RGBtoHSV black", RGBtoHSVKernel, {0, 0, 0}, {-1, 0, 0}},
      {"RGBtoHSV red", RGBtoHSVKernel, {1, 0, 0}, {0, 1, 1}},
      {"RGBtoHSV blue", RGBtoHSVKernel, {0, 0, 1}, {240, 1, 1}},
      {"RGBtoHSI grey 0", RGBtoHSIKernel, {0, 0, 0}, {0, 0, 0}},
      {"RGBtoHSI grey 0.25", RGBtoHSIKernel, {0.25, 0.25, 0.25}, {0, 0, 0.25}},
      {"RGBtoHSI grey 1", RGBtoHSIKernel, {1, 1, 1}, {0, 0, 1}},
      {"RGBtoHSI magenta", RGBtoHSIKernel, {1, 0, 1}, {300, 1, 0.5}},
      {"RGBtoHSI yellow", RGBtoHSIKernel, {1, 1, 0}, {60, 1, 0.5}},
      {"RGBtoHSI cyan", RGBtoHSIKernel, {0, 1, 1}, {180, 1, 0.5}},
      {"RGBtoHSI blue", RGBtoHSIKernel, {0, 0, 1}, {240, 1, 0.5}},
      // I = 0.75: S = d / (2 − 2I) = 0.5 / 0.5.
      {"RGBtoHSI light", RGBtoHSIKernel, {1, 0.5, 0.5}, {0, 1, 0.75}},
      {"HSItoRGB red", HSItoRGBKernel, {0, 1, 0.5}, {1, 0, 0}},
      {"HSItoRGB yellow", HSItoRGBKernel, {60, 1, 0.5}, {1, 1, 0}},
      {"HSItoRGB 200", HSItoRGBKernel, {200, 0.5, 0.75}, {5.0 / 8, 19.0 / 24, 7.0 / 8}},
      {"HSVtoRGB 360", HSVtoRGBKernel, {360, 1, 1}, {1, 0, 0}},
      {"HSVtoRGB 300", HSVtoRGBKernel, {300, 1, 1}, {1, 0, 1}},
      {"RGBtoLAB white", RGBtoLABKernel, {1, 1, 1}, {1, kGreyA, kGreyB}},
      {"RGBtoLAB grey", RGBtoLABKernel, {0.5, 0.5, 0.5}, {0.76069, kGreyA, kGreyB}},
      {"RGBtoLAB black", RGBtoLABKernel, {0, 0, 0}, {0, kGreyA, kGreyB}},
      {"RGBtoXYZ white", RGBtoXYZKernel, {1, 1, 1}, {0.9807, 1, 1.18232}},
      {"XYZtoRGB clamps", XYZtoRGBKernel, {2, 0, 0}, {1, 0, 0.1166112}},
      {"YIQtoRGB unclamped", YIQtoRGBKernel, {0, 1, 0}, {0.9563, -0.2721, -1.107}},
      {"YUVtoRGB unclamped", YUVtoRGBKernel, {0, 0, 1}, {1.13983, -0.5806, 0}},
  };
  for (const KernelCase& c : cases) {
    double out[3] = {-7, -7, -7};
    EXPECT_EQ(c.kernel(c.in.data(), out), out) << c.name;
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(out[i], c.expected[i], 2e-4) << c.name << " [" << i << "]";
  }
}

// The exact doubles that the byte tables hinge on.
TEST(Formulas, ExactValuesAtWhite) {
  const double white[3] = {1, 1, 1};
  double yiq[3], xyz[3], lab[3];
  RGBtoYIQKernel(white, yiq);
  EXPECT_EQ(yiq[0], std::nextafter(1.0, 0.0));  // one unit in the last place below 1
  RGBtoXYZKernel(white, xyz);
  EXPECT_GT(xyz[0], 0.9807);
  EXPECT_NEAR(xyz[0], 0.98074, 1e-12);  // the row sum, so white X encodes to 255
  EXPECT_LT(xyz[1], 1.0);
  EXPECT_GT(xyz[1], 0.99999);
  EXPECT_NEAR(xyz[2], 1.18232, 1e-15);
  RGBtoLABKernel(white, lab);
  EXPECT_NEAR(lab[0], 1.0, 1e-12);
  const double red[3] = {1, 0, 0};
  RGBtoLABKernel(red, lab);
  EXPECT_NEAR(lab[2], 1.45, 0.01);
  EXPECT_LT(kGreyA, 0.59);
  EXPECT_GT(kGreyB, 0.60);
}

TEST(Formulas, LabCompandingSwitchesAtThreshold) {
  EXPECT_EQ(LabF(0.0), 0.13793103448275862);
  EXPECT_EQ(LabF(0.008856), 7.787 * 0.008856 + 0.13793103448275862);
  EXPECT_EQ(LabF(0.125), std::pow(0.125, 0.3333333333333333));
  EXPECT_NEAR(LabF(0.125), 0.5, 1e-15);
  EXPECT_EQ(LabF(-0.5), 7.787 * -0.5 + 0.13793103448275862);  // no root of negatives
}

// Components outside 0..1 (CMYK, YIQ and YUV sources) put I at or beyond 0 and 1
// while max ≠ min; S then continues the branch formulas: +inf at I = 0 and I = 1,
// negative beyond. Hue is computed as for in-range colours.
TEST(Formulas, HsiSaturationOutsideTheCube) {
  struct Case {
    std::array<double, 3> rgb;
    double h, s, i;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {{0.5, -0.5, 0.0}, 330, inf, 0},         // I = 0
      {{1.5, 0.5, 1.0}, 330, inf, 1},          // I = 1
      {{-0.25, -0.75, -0.5}, 330, -0.5, -0.5},  // I < 0: d / 2I
      {{2.0, 1.0, 1.5}, 330, -1.0, 1.5},       // I > 1: d / (2 − 2I)
  };
  for (const Case& c : cases) {
    double hsi[3];
    RGBtoHSIKernel(c.rgb.data(), hsi);
    EXPECT_DOUBLE_EQ(hsi[0], c.h);
    EXPECT_EQ(hsi[1], c.s) << c.rgb[0] << ", " << c.rgb[1] << ", " << c.rgb[2];
    EXPECT_EQ(hsi[2], c.i);
  }
}

TEST(Formulas, HsvKernelWritesNothingOutsideItsHueRange) {
  for (double h : {-1.0, 360.5, 1e300, std::nan("")}) {
    const double hsv[3] = {h, 1, 1};
    double out[3] = {-7, -7, -7};
    HSVtoRGBKernel(hsv, out);
    EXPECT_EQ(out[0], -7) << h;
    EXPECT_EQ(out[1], -7) << h;
    EXPECT_EQ(out[2], -7) << h;
  }
}

// ---- Byte encodings --------------------------------------------------------------

// Every decode table entry is the double the formula gives at run time: the
// volatile operands keep the compiler from folding this side.
TEST(Encoding, DecodeTablesMatchTheFormula) {
  for (Model m : kAllModels) {
    for (size_t i = 0; i < ComponentCount(m); ++i) {
      volatile double scale = Encoding(m, i).scale;
      volatile double offset = Encoding(m, i).offset;
      for (int b = 0; b < 256; ++b) {
        volatile double byte = b;
        const double expected = (byte / 255.0) * scale + offset;
        const double got = DecodeComponent(m, i, static_cast<uint8_t>(b));
        ASSERT_EQ(std::memcmp(&got, &expected, sizeof got), 0)
            << ModelName(m) << " component " << i << " byte " << b;
      }
    }
  }
}

TEST(Encoding, ScalesPerModel) {
  struct Case {
    Model m;
    size_t i;
    double scale, offset;
  };
  const Case cases[] = {
      {M::kRGB, 0, 1, 0},           {M::kCMYK, 3, 1, 0},         {M::kHSI, 0, 360, 0},
      {M::kHSV, 0, 360, 0},         {M::kHSV, 2, 1, 0},          {M::kLAB, 1, 1, 0},
      {M::kLAB, 2, 1.389, 0},       {M::kXYZ, 0, 0.9807, 0},     {M::kXYZ, 1, 1, 0},
      {M::kXYZ, 2, 1.18232, 0},     {M::kYIQ, 0, 1, 0},          {M::kYIQ, 1, 1.1914, -0.5957},
      {M::kYIQ, 2, 1.0452, -0.5226}, {M::kYUV, 1, 0.872, -0.436}, {M::kYUV, 2, 1.23, -0.615},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Encoding(c.m, c.i).scale, c.scale) << ModelName(c.m) << c.i;
    EXPECT_EQ(Encoding(c.m, c.i).offset, c.offset) << ModelName(c.m) << c.i;
  }
  EXPECT_EQ(DecodeComponent(Model::kHSV, 0, 255), 360.0);
  EXPECT_EQ(DecodeComponent(Model::kHSI, 0, 0), 0.0);
}

TEST(Encoding, ClampsTruncatesAndDefinesNonFiniteValues) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double value;
    int byte;
  };
  const Case cases[] = {
      {0.0, 0},     {-0.0, 0},      {0.999999, 0}, {1.0, 1},      {127.99999, 127},
      {254.9999, 254}, {255.0, 255}, {255.5, 255}, {1e300, 255},  {-1.0, 0},
      {-1e300, 0},  {inf, 255},     {-inf, 0},     {std::nan(""), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ClampTruncateByte(c.value), c.byte) << c.value;
  // Multiplication by 255 before the division by the scale: 0.5 × 255 / 360.
  EXPECT_EQ(EncodeComponent(Model::kHSV, 0, 0.5 * 360.0), 127);
  EXPECT_EQ(EncodeComponent(Model::kHSV, 0, -1.0), 0);  // black's hue
  EXPECT_EQ(EncodeComponent(Model::kYIQ, 1, -0.5957), 0);
  EXPECT_EQ(EncodeComponent(Model::kYIQ, 1, 0.5957), 255);
  EXPECT_EQ(EncodeComponent(Model::kHSI, 1, inf), 255);
}

}  // namespace
}  // namespace rx::color
