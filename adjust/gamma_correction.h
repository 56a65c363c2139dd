// Gamma correction per channel: each byte v becomes truncate(v^e), clamped to
// 0..255, with e = ln(g) / ln(100) for a gamma given as g = 100 × gamma. The
// power is taken of the byte itself, not of v / 255.
#pragma once

#include <array>
#include <cstdint>

namespace rx::adjust {

using ByteTable = std::array<uint8_t, 256>;

inline constexpr uint32_t kMinGamma = 10;
inline constexpr uint32_t kMaxGamma = 500;

// The 256 results of one channel. Any g is accepted (a dialog may leave one
// outside 10..500): g = 0 gives the exponent −∞, and infinite powers clamp.
ByteTable GammaTable(uint32_t gamma);

struct GammaStep {
  ByteTable red, green, blue;

  void operator()(const uint8_t* in, uint8_t* out) const {
    out[0] = blue[in[0]];
    out[1] = green[in[1]];
    out[2] = red[in[2]];
  }
};

}  // namespace rx::adjust
