// The table-driven HSI byte conversions against the double conversions they
// stand for, over every input.
#include "kernels/hsi_tables.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "kernels/hsi_kernel.h"
#include "color/conversions.h"
#include "../adjust/sweep.h"
#include "tests/support/level_scope.h"

namespace {

using rx::kernels::HsiTables;

TEST(HsiBytes, RgbToHsiEqualsTheDoubleConversionForEveryColour) {
  const auto& tables = HsiTables();
  const uint32_t stride = adjust_test::SweepStride();
  for (uint32_t v = 0; v < (1u << 24); v += stride) {
    const uint8_t rgb[3] = {static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
                            static_cast<uint8_t>(v)};
    uint8_t want[3], got[3];
    rx::color::RGBtoHSI(want, rgb);
    rx::kernels::RgbToHsiBytes(tables, rgb, got);
    ASSERT_TRUE(got[0] == want[0] && got[1] == want[1] && got[2] == want[2])
        << "rgb " << int(rgb[0]) << "," << int(rgb[1]) << "," << int(rgb[2]) << ": hsi "
        << int(got[0]) << "," << int(got[1]) << "," << int(got[2]) << " instead of " << int(want[0])
        << "," << int(want[1]) << "," << int(want[2]);
  }
}

TEST(HsiBytes, HsiToRgbEqualsTheDoubleConversionForEveryTriple) {
  const auto& tables = HsiTables();
  const uint32_t stride = adjust_test::SweepStride();
  for (uint32_t v = 0; v < (1u << 24); v += stride) {
    const uint8_t hsi[3] = {static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
                            static_cast<uint8_t>(v)};
    uint8_t want[3], got[3];
    rx::color::HSItoRGB(want, hsi);
    rx::kernels::HsiToRgbBytes(tables, hsi, got);
    ASSERT_TRUE(got[0] == want[0] && got[1] == want[1] && got[2] == want[2])
        << "hsi " << int(hsi[0]) << "," << int(hsi[1]) << "," << int(hsi[2]) << ": rgb "
        << int(got[0]) << "," << int(got[1]) << "," << int(got[2]) << " instead of " << int(want[0])
        << "," << int(want[1]) << "," << int(want[2]);
  }
}

// The vectorised runs, in both builds, over every input at once.
class HsiRuns : public ::testing::TestWithParam<rx::simd::Level> {
 protected:
  void SetUp() override { level_.emplace(GetParam()); }
  void TearDown() override { level_.reset(); }

 private:
  std::optional<rxtest::LevelScope> level_;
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
  const std::vector<uint8_t> bgr = EveryTriple(adjust_test::SweepStride());
  const auto n = static_cast<int64_t>(bgr.size() / 3);
  std::vector<uint8_t> hsi(bgr.size());
  rx::kernels::RgbToHsiRun(bgr.data(), hsi.data(), n);
  for (int64_t p = 0; p < n; ++p) {
    const uint8_t* in = &bgr[static_cast<size_t>(3 * p)];
    const uint8_t rgb[3] = {in[2], in[1], in[0]};
    uint8_t want[3];
    rx::color::RGBtoHSI(want, rgb);
    const uint8_t* got = &hsi[static_cast<size_t>(3 * p)];
    ASSERT_TRUE(got[0] == want[0] && got[1] == want[1] && got[2] == want[2])
        << "rgb " << int(rgb[0]) << "," << int(rgb[1]) << "," << int(rgb[2]) << ": hsi "
        << int(got[0]) << "," << int(got[1]) << "," << int(got[2]) << " instead of " << int(want[0])
        << "," << int(want[1]) << "," << int(want[2]);
  }
}

TEST_P(HsiRuns, HsiToRgbEqualsTheDoubleConversionForEveryTriple) {
  const std::vector<uint8_t> hsi = EveryTriple(adjust_test::SweepStride());
  const auto n = static_cast<int64_t>(hsi.size() / 3);
  std::vector<uint8_t> bgr(hsi.size());
  rx::kernels::HsiToRgbRun(hsi.data(), bgr.data(), n);
  for (int64_t p = 0; p < n; ++p) {
    const uint8_t* in = &hsi[static_cast<size_t>(3 * p)];
    uint8_t want[3];
    rx::color::HSItoRGB(want, in);
    const uint8_t* got = &bgr[static_cast<size_t>(3 * p)];
    ASSERT_TRUE(got[2] == want[0] && got[1] == want[1] && got[0] == want[2])
        << "hsi " << int(in[0]) << "," << int(in[1]) << "," << int(in[2]) << ": rgb " << int(got[2])
        << "," << int(got[1]) << "," << int(got[0]) << " instead of " << int(want[0]) << ","
        << int(want[1]) << "," << int(want[2]);
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, HsiRuns,
                         ::testing::ValuesIn(rxtest::LevelsFrom(rx::simd::Level::kBaseline)),
                         [](const ::testing::TestParamInfo<rx::simd::Level>& info) {
                           return rx::simd::LevelName(info.param);
                         });

}  // namespace
