// The conversions that follow the general rule (decode, to RGB, from RGB, encode)
// against the plain restatement in reference.cpp: every 3-byte input for the
// from-RGB and to-RGB conversions and for the pairs most at risk, a dense seeded
// sample for the rest and for the 4-byte CMYK sources.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "color/conversions.h"
#include "reference.h"
#include "sweep.h"

namespace {

using rx::color::Model;

// kEveryInput sweeps all 2^24 inputs in the plain build and a sample under the
// sanitizers; kEveryInputAlways sweeps them all in every build, for the pairs
// whose components leave 0..1 far enough to make infinite or out-of-range values
// reach the byte encoding, so that UBSan's float-cast check sees every one.
enum class Coverage { kEveryInput, kEveryInputAlways, kSampled };

struct Pair {
  Model from;
  Model to;
  Coverage coverage;
};

ref::Model RefModel(Model m) { return static_cast<ref::Model>(static_cast<int>(m)); }

std::string PairName(Model from, Model to) {
  return std::string(rx::color::ModelName(from)) + "to" + std::string(rx::color::ModelName(to));
}

bool IsByteOnly(Model from, Model to) {
  using M = Model;
  return (from == M::kCMY && (to == M::kRGB || to == M::kCMYK || to == M::kYIQ || to == M::kYUV)) ||
         (from == M::kRGB && (to == M::kCMY || to == M::kCMYK)) ||
         (from == M::kCMYK && (to == M::kCMY || to == M::kRGB));
}

// Swept over every input: everything from or to RGB; the CMY sources (1 − C/255
// is not the complement's double); YIQ and YUV into HSI and HSV (components far
// outside 0..1, saturation beyond 1 or infinite) and into CMYK (inks above 1).
Coverage CoverageOf(Model from, Model to) {
  using M = Model;
  if (from == M::kCMYK) return Coverage::kSampled;  // 4-byte inputs
  if ((from == M::kYIQ || from == M::kYUV) && (to == M::kHSI || to == M::kHSV || to == M::kCMYK)) {
    return Coverage::kEveryInputAlways;
  }
  if (from == M::kRGB || to == M::kRGB || from == M::kCMY) return Coverage::kEveryInput;
  return Coverage::kSampled;
}

std::vector<Pair> GeneralRulePairs() {
  std::vector<Pair> pairs;
  for (Model from : rx::color::kAllModels) {
    for (Model to : rx::color::kAllModels) {
      if (from == to || IsByteOnly(from, to)) continue;
      pairs.push_back({from, to, CoverageOf(from, to)});
    }
  }
  return pairs;
}

class GeneralRuleSweep : public testing::TestWithParam<Pair> {};

TEST_P(GeneralRuleSweep, MatchesRestatement) {
  const Pair p = GetParam();
  const bool sanitized = !colortest::FullSweeps();
  const bool every = p.coverage == Coverage::kEveryInputAlways ||
                     (p.coverage == Coverage::kEveryInput && !sanitized);
  // Sample sizes: dense enough to meet every clamp and branch many times over.
  size_t sample = p.coverage == Coverage::kSampled ? (1u << 20) : (1u << 19);
  if (p.from == Model::kCMYK) sample = 1u << 22;
  if (sanitized) sample /= 8;

  const int in_bytes = static_cast<int>(rx::color::ComponentCount(p.from));
  const ref::Model rf = RefModel(p.from), rt = RefModel(p.to);
  const uint32_t seed = 0x5EED0000u + static_cast<uint32_t>(p.from) * 16u + static_cast<uint32_t>(p.to);
  colortest::Mismatches bad;
  size_t visited = 0;
  if (p.to == Model::kCMYK) {
    const rx::color::PixelToCmykFn fn = rx::color::CmykConverter(p.from);
    visited = colortest::ForEachInput(in_bytes, every, sample, seed, [&](uint32_t v) {
      uint8_t in[4];
      colortest::Unpack(v, in, in_bytes);
      const ref::Bytes want = ref::GeneralRule(rf, rt, in);
      const uint32_t want_packed = want[0] | want[1] << 8 | want[2] << 16 | uint32_t(want[3]) << 24;
      const uint32_t got = fn(in);
      bad.Check(got != want_packed, v, got, want_packed);
    });
  } else {
    const rx::color::Pixel3Fn fn = rx::color::PixelConverter(p.from, p.to);
    visited = colortest::ForEachInput(in_bytes, every, sample, seed, [&](uint32_t v) {
      uint8_t in[4];
      colortest::Unpack(v, in, in_bytes);
      const ref::Bytes want = ref::GeneralRule(rf, rt, in);
      uint8_t out[3];
      fn(out, in);
      const uint32_t got = out[0] | out[1] << 8 | out[2] << 16;
      const uint32_t want_packed = want[0] | want[1] << 8 | want[2] << 16;
      bad.Check(got != want_packed, v, got, want_packed);
    });
  }
  EXPECT_EQ(bad.count, 0u) << PairName(p.from, p.to) << " differs on " << bad.count << " of "
                           << visited << " inputs; first " << bad.first;
}

INSTANTIATE_TEST_SUITE_P(AllPairs, GeneralRuleSweep, testing::ValuesIn(GeneralRulePairs()),
                         [](const testing::TestParamInfo<Pair>& info) {
                           return PairName(info.param.from, info.param.to);
                         });

TEST(GeneralRuleSweep, CoversSixtyFourPairs) {
  EXPECT_EQ(GeneralRulePairs().size(), 64u);
}

TEST(GeneralRuleSweep, ReferenceModelsLineUp) {
  for (Model m : rx::color::kAllModels) {
    EXPECT_EQ(std::string(ref::Name(RefModel(m))), std::string(rx::color::ModelName(m)));
  }
}

}  // namespace
