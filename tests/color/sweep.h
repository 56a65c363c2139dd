// Input sets for the conversion sweeps: every 3-byte input, or a dense seeded
// sample of them (always including the corner bytes) where a full sweep would be
// too slow, in particular under the sanitizers.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/sanitizers.h"

namespace colortest {

// Whether this test binary runs under ASan/UBSan: detected at compile time, or
// announced by the RX_SANITIZED environment variable (set by CI's sanitizer leg).
inline bool SanitizedRun() {
  if (rxtest::kUnderAddressSanitizer || rxtest::kUnderUndefinedSanitizer) return true;
  const char* env = std::getenv("RX_SANITIZED");
  return env != nullptr && *env != '\0' && *env != '0';
}

// RX_FULL_SWEEP=1 asks for full sweeps even in a sanitized run.
inline bool FullSweepForced() {
  const char* env = std::getenv("RX_FULL_SWEEP");
  return env != nullptr && *env == '1';
}

inline bool FullSweeps() { return FullSweepForced() || !SanitizedRun(); }

// Bytes 0, 1, 127, 128, 254, 255 in every position: where clamps and ties live.
inline std::vector<uint32_t> CornerInputs(int bytes) {
  static const uint8_t kCorners[] = {0, 1, 127, 128, 254, 255};
  std::vector<uint32_t> out{0};
  for (int i = 0; i < bytes; ++i) {
    std::vector<uint32_t> next;
    for (uint32_t v : out) {
      for (uint8_t c : kCorners) next.push_back(v | uint32_t{c} << (8 * i));
    }
    out.swap(next);
  }
  return out;
}

// `count` seeded random inputs of `bytes` bytes (byte i in bits 8i..8i+7) after
// the corner inputs.
inline std::vector<uint32_t> SampledInputs(int bytes, size_t count, uint32_t seed) {
  std::vector<uint32_t> out = CornerInputs(bytes);
  std::mt19937 rng(seed);
  const uint32_t mask = bytes == 4 ? 0xFFFFFFFFu : (1u << (8 * bytes)) - 1;
  for (size_t i = 0; i < count; ++i) out.push_back(static_cast<uint32_t>(rng()) & mask);
  return out;
}

// Counts the inputs where a result differs from the expected one and describes
// the first, so that a sweep fails with one message naming its first bad input.
struct Mismatches {
  size_t count = 0;
  std::string first;

  template <typename T>
  void Check(bool differs, uint32_t input, T got, T want) {
    if (!differs) return;
    if (count++ == 0) {
      std::ostringstream s;
      s << "input 0x" << std::hex << input << " (byte 0 lowest): got 0x" << got << ", want 0x"
        << want;
      first = s.str();
    }
  }
};

inline void Unpack(uint32_t v, uint8_t* bytes, int n) {
  for (int i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Calls visit(input) for every 3-byte input when `full`, else for a sample of
// `sample` inputs; returns the number of inputs visited.
template <typename Visit>
size_t ForEachInput(int bytes, bool full, size_t sample, uint32_t seed, Visit visit) {
  if (full && bytes == 3) {
    for (uint32_t v = 0; v < (1u << 24); ++v) visit(v);
    return size_t{1} << 24;
  }
  const std::vector<uint32_t> inputs = SampledInputs(bytes, sample, seed);
  for (uint32_t v : inputs) visit(v);
  return inputs.size();
}

}  // namespace colortest
