// The three ways an adjustment can run: the plain per-pixel path, and the fast
// rows in their baseline and AVX2 builds (the AVX2 one only where the processor
// has it; elsewhere it is the baseline again).
#pragma once

#include <string>

#include "adjust/vector_target.h"
#include "frame/fast_paths.h"

namespace adjust_test {

enum class Path { kPlain, kFastBaseline, kFastWide };

inline constexpr Path kAllPaths[] = {Path::kPlain, Path::kFastBaseline, Path::kFastWide};

inline std::string PathName(Path path) {
  switch (path) {
    case Path::kPlain:
      return "Plain";
    case Path::kFastBaseline:
      return "FastBaseline";
    case Path::kFastWide:
      return "FastWide";
  }
  return "";
}

// Selects a path for its lifetime, then puts the defaults back (fast, wide).
class PathScope {
 public:
  explicit PathScope(Path path) {
    rx::SetFastPathsEnabled(path != Path::kPlain);
    rx::adjust::SetWideVectorsEnabled(path == Path::kFastWide);
  }
  PathScope(const PathScope&) = delete;
  PathScope& operator=(const PathScope&) = delete;
  ~PathScope() {
    rx::SetFastPathsEnabled(true);
    rx::adjust::SetWideVectorsEnabled(true);
  }
};

}  // namespace adjust_test
