// Running a test at every level of the fast paths: a scope that caps the level
// and puts the previous cap back, and ForEachLevel, which runs a body once at
// each level this processor has (plain first). Every level must give the plain
// level's bytes, so a test compares what each level produced.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "simd/dispatch.h"

namespace rxtest {

using rx::simd::Level;

class LevelScope {
 public:
  explicit LevelScope(Level limit) : previous_(rx::simd::LimitLevel(limit)) {}
  ~LevelScope() { rx::simd::LimitLevel(previous_); }
  LevelScope(const LevelScope&) = delete;
  LevelScope& operator=(const LevelScope&) = delete;

 private:
  Level previous_;
};

// The levels this processor runs, lowest first.
inline std::vector<Level> AvailableLevels() {
  std::vector<Level> levels;
  for (Level level : rx::simd::kAllLevels) {
    if (level <= rx::simd::ProcessorLevel()) levels.push_back(level);
  }
  return levels;
}

// The levels from `lowest` up that this processor runs.
inline std::vector<Level> LevelsFrom(Level lowest) {
  std::vector<Level> levels;
  for (Level level : AvailableLevels()) {
    if (level >= lowest) levels.push_back(level);
  }
  return levels;
}

// Runs body(level) at every level this processor has, each under its scope and
// with the level's name in the failure messages.
template <class Body>
void ForEachLevel(const Body& body) {
  for (Level level : AvailableLevels()) {
    LevelScope scope(level);
    SCOPED_TRACE(rx::simd::LevelName(level));
    body(level);
  }
}

}  // namespace rxtest
