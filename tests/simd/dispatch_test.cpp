// The level of the fast paths: the cap a test sets is what runs (never above
// what the processor has), the scope puts the previous cap back, and
// ForEachLevel visits each level the processor has once, lowest first.
#include <gtest/gtest.h>

#include <vector>

#include "simd/dispatch.h"
#include "tests/support/level_scope.h"

namespace {

using rx::simd::Level;

TEST(Dispatch, TheCapIsWhatRunsUpToTheProcessorsLevel) {
  const Level processor = rx::simd::ProcessorLevel();
  EXPECT_GE(processor, Level::kBaseline);  // every build has its baseline
  EXPECT_EQ(rx::simd::ActiveLevel(), processor);
  for (Level cap : rx::simd::kAllLevels) {
    const rxtest::LevelScope scope(cap);
    EXPECT_EQ(rx::simd::ActiveLevel(), cap < processor ? cap : processor)
        << rx::simd::LevelName(cap);
    EXPECT_EQ(rx::simd::FastPathsActive(), cap != Level::kPlain);
    EXPECT_EQ(rx::simd::Avx2Active(), cap >= Level::kAvx2 && processor >= Level::kAvx2);
  }
  EXPECT_EQ(rx::simd::ActiveLevel(), processor);
}

TEST(Dispatch, ScopesNestAndRestore) {
  {
    const rxtest::LevelScope outer(Level::kBaseline);
    {
      const rxtest::LevelScope inner(Level::kPlain);
      EXPECT_EQ(rx::simd::ActiveLevel(), Level::kPlain);
    }
    EXPECT_EQ(rx::simd::ActiveLevel(), Level::kBaseline);
  }
  EXPECT_EQ(rx::simd::ActiveLevel(), rx::simd::ProcessorLevel());
}

TEST(Dispatch, ForEachLevelRunsEveryAvailableLevelOnceAtThatLevel) {
  std::vector<Level> seen;
  rxtest::ForEachLevel([&](Level level) {
    EXPECT_EQ(rx::simd::ActiveLevel(), level);
    seen.push_back(level);
  });
  std::vector<Level> want;
  for (Level level : rx::simd::kAllLevels)
    if (level <= rx::simd::ProcessorLevel()) want.push_back(level);
  EXPECT_EQ(seen, want);
  EXPECT_EQ(rx::simd::ActiveLevel(), rx::simd::ProcessorLevel());
}

}  // namespace
