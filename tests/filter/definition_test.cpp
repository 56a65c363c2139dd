// Every filter kind and size, on random images of every small geometry, on wide,
// tall and top-down images and on the sample photographs, compared byte for byte
// with the filter's definition evaluated directly.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "convolution_calls.h"
#include "filter_cases.h"
#include "reference.h"
#include "test_dib.h"
#include "tests/support/level_scope.h"

namespace filter_test {
namespace {

// Each case runs at every level of the row loops this processor has (the plain
// level runs the baseline build).
struct Param {
  FilterCase filter;
  rx::simd::Level level;
};
void PrintTo(const Param& p, std::ostream* os) {
  *os << p.filter.name << " " << rx::simd::LevelName(p.level);
}

std::vector<Param> AtEveryLevel(const std::vector<FilterCase>& cases) {
  std::vector<Param> params;
  for (const FilterCase& c : cases)
    for (rx::simd::Level level : rxtest::LevelsFrom(rx::simd::Level::kBaseline))
      params.push_back({c, level});
  return params;
}

std::string ParamName(const ::testing::TestParamInfo<Param>& info) {
  return info.param.filter.name + "_" + rx::simd::LevelName(info.param.level);
}

class OnBuild : public ::testing::TestWithParam<Param> {
 protected:
  void SetUp() override { level_.emplace(GetParam().level); }
  void TearDown() override { level_.reset(); }

 private:
  std::optional<rxtest::LevelScope> level_;
};

class EveryFilter : public OnBuild {};

Request RequestFor(const FilterCase& c, UINT greyMode, UINT createNew) {
  Request r;
  r.kind = c.kind;
  r.size = c.size;
  r.kernel = c.list;
  r.greyMode = greyMode;
  r.createNew = createNew;
  return r;
}

// Filters `image` both into a new block and in place and compares each with the
// definition: new blocks have zero padding, in place the padding is kept.
void ExpectMatchesDefinition(const FilterCase& c, rxtest::Image image, UINT greyMode,
                             int32_t heightSign = 1) {
  MarkPadding(image);
  for (UINT createNew : {1u, 0u}) {
    SCOPED_TRACE(testing::Message() << c.name << " on " << image.width << "x" << image.height
                                    << (heightSign < 0 ? " top-down" : "") << ", grey mode "
                                    << greyMode << (createNew ? ", new block" : ", in place"));
    const Filtered out = RunFilter(image, RequestFor(c, greyMode, createNew), heightSign);
    ASSERT_EQ(out.status, 0u);
    ASSERT_TRUE(out.returned);
    EXPECT_EQ(out.sameBlock, createNew == 0);
    rxtest::Image expected = createNew ? ExpectedNewBlock(image, c.filter, greyMode)
                                       : filter_ref::Apply(image, c.filter, greyMode);
    if (heightSign < 0) expected.height = -expected.height;
    EXPECT_EQ(filter_ref::FirstDifference(expected, out.image), "");
  }
}

// Widths 1 … 9 (narrower than every edge schedule up to wider than the 7 × 7
// kernel) by heights 1 … 4, both grey modes.
TEST_P(EveryFilter, SmallGeometriesMatchDefinition) {
  const FilterCase& c = GetParam().filter;
  uint32_t seed = 1;
  for (int width = 1; width <= 9; ++width)
    for (int height = 1; height <= 4; ++height)
      for (UINT greyMode : {0u, 1u})
        ExpectMatchesDefinition(c, rxtest::RandomImage(width, height, 24, seed++), greyMode);
}

TEST_P(EveryFilter, LargerRandomImagesMatchDefinition) {
  const FilterCase& c = GetParam().filter;
  ExpectMatchesDefinition(c, rxtest::RandomImage(61, 37, 24, 7), 1);
  // Greys as 2 (any value other than 1) take the plain mean.
  ExpectMatchesDefinition(c, rxtest::RandomImage(32, 33, 24, 8), 2);
}

// Row offsets of 36000 bytes and more, a width whose low 16 bits are not the
// width, more rows than a signed 16-bit count holds, and a top-down image.
INSTANTIATE_TEST_SUITE_P(Filters, EveryFilter, ::testing::ValuesIn(AtEveryLevel(AllFilters())),
                         ParamName);

// The large images run for the built-in kernels and one caller kernel per size.
class CoreFilter : public OnBuild {};

std::vector<FilterCase> CoreFilters() {
  std::vector<FilterCase> core;
  for (FilterCase& c : AllFilters())
    if (c.core) core.push_back(std::move(c));
  return core;
}

TEST_P(CoreFilter, WideTallAndTopDownImagesMatchDefinition) {
  const FilterCase& c = GetParam().filter;
  ExpectMatchesDefinition(c, rxtest::RandomImage(12000, 3, 24, 11), 1);
  ExpectMatchesDefinition(c, rxtest::RandomImage(70000, 2, 24, 12), 0);
  ExpectMatchesDefinition(c, rxtest::RandomImage(2, 33000, 24, 13), 1);
  ExpectMatchesDefinition(c, rxtest::RandomImage(23, 19, 24, 14), 0, -1);
}

INSTANTIATE_TEST_SUITE_P(Filters, CoreFilter, ::testing::ValuesIn(AtEveryLevel(CoreFilters())),
                         ParamName);

// The photographs, each through every kind and size once, grey modes alternating.
TEST(Photographs, EveryFilterMatchesDefinition) {
  const std::vector<FilterCase> cases = AllFilters();
  UINT greyMode = 0;
  for (const std::string& name : rxtest::SampleNames()) {
    const rxtest::Image photo = rxtest::LoadSample(name);
    for (const FilterCase& c : cases) {
      if (!c.core) continue;
      SCOPED_TRACE(name + " through " + c.name);
      const Filtered out = RunFilter(photo, RequestFor(c, greyMode, 1));
      ASSERT_EQ(out.status, 0u);
      EXPECT_EQ(filter_ref::FirstDifference(ExpectedNewBlock(photo, c.filter, greyMode), out.image),
                "");
      greyMode ^= 1;
    }
  }
}

}  // namespace
}  // namespace filter_test
