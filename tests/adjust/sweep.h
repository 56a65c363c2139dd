// How densely the 2^24-input sweeps run: every input normally, a dense seeded
// sample under the sanitizers (set RX_FULL_SWEEP to run them whole there too).
#pragma once

#include <cstdint>
#include <cstdlib>

#include "tests/support/sanitizers.h"

namespace adjust_test {

inline bool Sanitized() {
  return rxtest::kUnderAddressSanitizer;
}

// The step between two swept inputs: 1, or a prime that walks every residue.
inline uint32_t SweepStride() {
  return !Sanitized() || std::getenv("RX_FULL_SWEEP") != nullptr ? 1 : 97;
}

}  // namespace adjust_test
