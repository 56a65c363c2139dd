// How densely the 2^24-input sweeps run: every input normally, a dense seeded
// sample under the sanitizers (set RX_FULL_SWEEP to run them whole there too).
#pragma once

#include <cstdint>
#include <cstdlib>

namespace adjust_test {

inline bool Sanitized() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#endif
#endif
  return false;
}

// The step between two swept inputs: 1, or a prime that walks every residue.
inline uint32_t SweepStride() {
  return !Sanitized() || std::getenv("RX_FULL_SWEEP") != nullptr ? 1 : 97;
}

}  // namespace adjust_test
