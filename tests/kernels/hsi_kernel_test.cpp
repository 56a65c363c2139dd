// The HSI kernel's runs against the double conversions they stand for, over
// every input.
#include "kernels/hsi_kernel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "color/conversions.h"
#include "../adjust/sweep.h"
#include "tests/support/level_scope.h"

namespace {

// The runs at each level above plain, in both pixel orders, into a separate
// target and in place, over every input at once.
struct RunCase {
  rx::simd::Level level;
  bool reversed;
  bool inPlace;
};

std::string RunCaseName(const ::testing::TestParamInfo<RunCase>& info) {
  return std::string(rx::simd::LevelName(info.param.level)) +
         (info.param.reversed ? "_reversed" : "_model") + (info.param.inPlace ? "_in_place" : "");
}

std::vector<RunCase> RunCases() {
  std::vector<RunCase> cases;
  for (rx::simd::Level level : rxtest::LevelsFrom(rx::simd::Level::kBaseline))
    for (bool reversed : {false, true})
      for (bool inPlace : {false, true}) cases.push_back({level, reversed, inPlace});
  return cases;
}

class HsiRuns : public ::testing::TestWithParam<RunCase> {
 protected:
  // The run's output for `in` (3-byte pixels), written beside it or over it.
  std::vector<uint8_t> Run(rx::kernels::HsiRunFn run, const std::vector<uint8_t>& in) const {
    std::vector<uint8_t> out = GetParam().inPlace ? in : std::vector<uint8_t>(in.size(), 0xEE);
    run(GetParam().inPlace ? out.data() : in.data(), out.data(), in.size() / 3);
    return out;
  }
  // Component k of a pixel in the case's order: model order reads it at k.
  size_t At(size_t pixel, int k) const { return 3 * pixel + size_t(GetParam().reversed ? 2 - k : k); }
};

// Every triple (or every stride-th under the sanitizers), as 3-byte pixels.
std::vector<uint8_t> EveryTriple(uint32_t stride) {
  std::vector<uint8_t> bytes;
  bytes.reserve(3 * ((1u << 24) / stride + 1));
  for (uint32_t v = 0; v < (1u << 24); v += stride) {
    bytes.push_back(static_cast<uint8_t>(v >> 16));
    bytes.push_back(static_cast<uint8_t>(v >> 8));
    bytes.push_back(static_cast<uint8_t>(v));
  }
  return bytes;
}

TEST_P(HsiRuns, RgbToHsiEqualsTheDoubleConversionForEveryColour) {
  const std::vector<uint8_t> in = EveryTriple(adjust_test::SweepStride());
  const std::vector<uint8_t> out =
      Run(rx::kernels::RgbToHsiRun(GetParam().reversed, GetParam().level), in);
  for (size_t p = 0; p < in.size() / 3; ++p) {
    const uint8_t rgb[3] = {in[At(p, 0)], in[At(p, 1)], in[At(p, 2)]};
    uint8_t want[3];
    rx::color::RGBtoHSI(want, rgb);
    const uint8_t got[3] = {out[At(p, 0)], out[At(p, 1)], out[At(p, 2)]};
    ASSERT_TRUE(got[0] == want[0] && got[1] == want[1] && got[2] == want[2])
        << "rgb " << int(rgb[0]) << "," << int(rgb[1]) << "," << int(rgb[2]) << ": hsi "
        << int(got[0]) << "," << int(got[1]) << "," << int(got[2]) << " instead of " << int(want[0])
        << "," << int(want[1]) << "," << int(want[2]);
  }
}

TEST_P(HsiRuns, HsiToRgbEqualsTheDoubleConversionForEveryTriple) {
  const std::vector<uint8_t> in = EveryTriple(adjust_test::SweepStride());
  const std::vector<uint8_t> out =
      Run(rx::kernels::HsiToRgbRun(GetParam().reversed, GetParam().level), in);
  for (size_t p = 0; p < in.size() / 3; ++p) {
    const uint8_t hsi[3] = {in[At(p, 0)], in[At(p, 1)], in[At(p, 2)]};
    uint8_t want[3];
    rx::color::HSItoRGB(want, hsi);
    const uint8_t got[3] = {out[At(p, 0)], out[At(p, 1)], out[At(p, 2)]};
    ASSERT_TRUE(got[0] == want[0] && got[1] == want[1] && got[2] == want[2])
        << "hsi " << int(hsi[0]) << "," << int(hsi[1]) << "," << int(hsi[2]) << ": rgb "
        << int(got[0]) << "," << int(got[1]) << "," << int(got[2]) << " instead of " << int(want[0])
        << "," << int(want[1]) << "," << int(want[2]);
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, HsiRuns, ::testing::ValuesIn(RunCases()), RunCaseName);

}  // namespace
