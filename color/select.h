// Branch-free choice between two doubles, for the clamps in the per-pixel loops.
// Pixels near a limit make branches there mispredict, and the compiler turns a
// plain `c ? a : b` into a branch; masking the bit patterns keeps the choice a
// handful of integer operations. The result is exactly `take_a ? a : b`.
#pragma once

#include <bit>
#include <cstdint>

namespace rx::color {

constexpr double Select(bool take_a, double a, double b) {
  const uint64_t mask = 0 - uint64_t{take_a};
  return std::bit_cast<double>((std::bit_cast<uint64_t>(a) & mask) |
                               (std::bit_cast<uint64_t>(b) & ~mask));
}

}  // namespace rx::color
