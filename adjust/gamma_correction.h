// Gamma correction per channel: each byte v becomes truncate(v^e), clamped to
// 0..255, with e = ln(g) / ln(100) for a gamma given as g = 100 × gamma. The
// power is taken of the byte itself, not of v / 255.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace rx::adjust {

using ByteTable = std::array<uint8_t, 256>;

inline constexpr uint32_t kMinGamma = 10;
inline constexpr uint32_t kMaxGamma = 500;

// The 256 results of one channel. Any g is accepted (a dialog may leave one
// outside 10..500): g = 0 gives the exponent −∞, and infinite powers clamp.
ByteTable GammaTable(uint32_t gamma);

struct GammaStep {
  ByteTable red, green, blue;

  // All loads before the stores: `out` may alias anything, so a store between
  // them would force the compiler to reload.
  void operator()(const uint8_t* in, uint8_t* out) const {
    const uint8_t b = blue[in[0]], g = green[in[1]], r = red[in[2]];
    out[0] = b;
    out[1] = g;
    out[2] = r;
  }

  // Four pixels (12 bytes, three 32-bit words) at a time: each word's bytes
  // looked up and packed again, so one load and one store serve four bytes.
  void Row(const uint8_t* in, uint8_t* out, int64_t width) const {
    int64_t x = 0;
    // The packing takes byte 0 of a word as its lowest byte.
    if constexpr (std::endian::native == std::endian::little) {
      for (; x + 4 <= width; x += 4, in += 12, out += 12) {
        uint32_t w[3];
        std::memcpy(&w[0], in, 4);
        std::memcpy(&w[1], in + 4, 4);
        std::memcpy(&w[2], in + 8, 4);
        // Three separate stores: one 12-byte copy of a packed array goes through
        // the stack and stalls on store forwarding.
        const uint32_t p0 = Pack(blue, green, red, blue, w[0]);
        const uint32_t p1 = Pack(green, red, blue, green, w[1]);
        const uint32_t p2 = Pack(red, blue, green, red, w[2]);
        std::memcpy(out, &p0, 4);
        std::memcpy(out + 4, &p1, 4);
        std::memcpy(out + 8, &p2, 4);
      }
    }
    for (; x < width; ++x, in += 3, out += 3) (*this)(in, out);
  }

 private:
  static uint32_t Pack(const ByteTable& t0, const ByteTable& t1, const ByteTable& t2,
                       const ByteTable& t3, uint32_t word) {
    return uint32_t{t0[word & 0xFF]} | uint32_t{t1[(word >> 8) & 0xFF]} << 8 |
           uint32_t{t2[(word >> 16) & 0xFF]} << 16 | uint32_t{t3[word >> 24]} << 24;
  }
};

}  // namespace rx::adjust
