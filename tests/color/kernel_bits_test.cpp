// The double kernels give the same bits as the restatement in reference.cpp,
// including for components outside 0..1 (which composed conversions pass on).
// Byte sweeps only see a difference in the last bit when it crosses a truncation
// step; these catch a reordered sum or product directly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "color/conversions.h"
#include "color/formulas.h"
#include "reference.h"

namespace {

using rx::color::Model;

struct KernelUnderTest {
  Model model;
  bool to_rgb;
  double* (*kernel)(const double*, double*);
};

const KernelUnderTest kKernels[] = {
    {Model::kHSI, true, rx::color::HSItoRGBKernel},  {Model::kHSV, true, rx::color::HSVtoRGBKernel},
    {Model::kLAB, true, rx::color::LABtoRGBKernel},  {Model::kXYZ, true, rx::color::XYZtoRGBKernel},
    {Model::kYIQ, true, rx::color::YIQtoRGBKernel},  {Model::kYUV, true, rx::color::YUVtoRGBKernel},
    {Model::kHSI, false, rx::color::RGBtoHSIKernel}, {Model::kHSV, false, rx::color::RGBtoHSVKernel},
    {Model::kLAB, false, rx::color::RGBtoLABKernel}, {Model::kXYZ, false, rx::color::RGBtoXYZKernel},
    {Model::kYIQ, false, rx::color::RGBtoYIQKernel}, {Model::kYUV, false, rx::color::RGBtoYUVKernel},
};

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(Formulas, KernelsMatchRestatementBitForBit) {
  std::mt19937_64 rng(20240607);
  std::uniform_real_distribution<double> wide(-0.75, 1.75);
  std::uniform_real_distribution<double> hue(0.0, 360.0);
  std::uniform_int_distribution<int> byte(0, 255);
  for (const KernelUnderTest& k : kKernels) {
    const auto model = static_cast<ref::Model>(static_cast<int>(k.model));
    const std::string name = std::string(rx::color::ModelName(k.model)) + (k.to_rgb ? "toRGB" : " from RGB");
    size_t differ = 0;
    std::string first;
    for (int n = 0; n < 200000; ++n) {
      double in[3];
      if (n % 2 == 0) {
        // Components a byte decodes to (every branch the conversions take)...
        for (int i = 0; i < 3; ++i) {
          const auto b = static_cast<uint8_t>(byte(rng));
          in[i] = k.to_rgb ? ref::DecodeByte(model, i, b) : b / 255.0;
        }
      } else {
        // ... and arbitrary doubles, out of range too (hue stays in 0..360).
        for (double& c : in) c = wide(rng);
        if (k.to_rgb && (k.model == Model::kHSI || k.model == Model::kHSV)) in[0] = hue(rng);
      }
      double got[3];
      k.kernel(in, got);
      double want[3];
      if (k.to_rgb) {
        const auto rgb = ref::ToRgb(model, {in[0], in[1], in[2], 0});
        for (int i = 0; i < 3; ++i) want[i] = rgb[i];
      } else {
        const auto c = ref::FromRgb(model, {in[0], in[1], in[2]});
        for (int i = 0; i < 3; ++i) want[i] = c[i];
      }
      for (int i = 0; i < 3; ++i) {
        if (!SameBits(got[i], want[i]) && differ++ == 0) {
          first = "(" + std::to_string(in[0]) + ", " + std::to_string(in[1]) + ", " +
                  std::to_string(in[2]) + ") component " + std::to_string(i);
        }
      }
    }
    EXPECT_EQ(differ, 0u) << name << ": first at " << first;
  }
}

TEST(Formulas, LabCompandingMatchesRestatement) {
  std::mt19937_64 rng(77);
  std::uniform_real_distribution<double> t(-0.1, 1.5);
  for (int n = 0; n < 100000; ++n) {
    const double x = t(rng);
    const double want = x > 0.008856 ? std::pow(x, 0.3333333333333333) : 7.787 * x + 0.13793103448275862;
    ASSERT_TRUE(SameBits(rx::color::LabF(x), want)) << x;
  }
}

}  // namespace

// The LAB cubes are formed by the library itself, rounded once, so that every
// build gives the same bytes whatever its C run time's pow does.
TEST(KernelBits, CubesAreRoundedOnceForEveryLabTermAndBeyond) {
  using rx::color::ExactCube;
  std::vector<double> arguments;
  for (int l = 0; l < 256; ++l) {
    const double fy = rx::color::LabFyOfL((l / 255.0) * 1.0 + 0.0);
    arguments.push_back(fy);
    for (int v = 0; v < 256; ++v) {
      arguments.push_back(rx::color::LabShiftOfA((v / 255.0) * 1.0 + 0.0) + fy);
      arguments.push_back(fy - rx::color::LabShiftOfB((v / 255.0) * 1.389 + 0.0));
    }
  }
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> wide(-4.0, 4.0);
  for (int i = 0; i < 200000; ++i) arguments.push_back(std::ldexp(wide(rng), int(rng() % 80) - 40));
  size_t differ = 0;
  double first = 0;
  for (double x : arguments)
    if (ExactCube(x) != ref::CubeToNearest(x) && differ++ == 0) first = x;
  EXPECT_EQ(differ, 0u) << "first at " << first;
  // The constant of the lightness term is pow(0.01, 0.3333333333333333) to nearest.
  EXPECT_EQ(rx::color::kCubeRootOfHundredth, 0.21544346900318839202940268671764753689749);
}
