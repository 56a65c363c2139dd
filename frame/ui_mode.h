// The uiMode argument of the adjustments and the filter: 1 shows the progress
// dialog, 2 asks the user for the parameters first, 3 does both; any other value
// does neither.
#pragma once

#include <cstdint>

namespace rx {

constexpr bool ShowsProgress(uint32_t uiMode) { return uiMode == 1 || uiMode == 3; }
constexpr bool AsksForParameters(uint32_t uiMode) { return uiMode == 2 || uiMode == 3; }

}  // namespace rx
