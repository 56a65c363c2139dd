// Gamma correction per channel: each byte v becomes truncate(v^e), clamped to
// 0..255, with e = ln(g) / ln(100) for a gamma given as g = 100 × gamma. The
// power is taken of the byte itself, not of v / 255.
#pragma once

#include <array>
#include <cstdint>

#include <memory>

#include "adjust/fast_row.h"
#include "simd/dispatch.h"

namespace rx::adjust {

using ByteTable = std::array<uint8_t, 256>;

inline constexpr uint32_t kMinGamma = 10;
inline constexpr uint32_t kMaxGamma = 500;

// The 256 results of one channel. Any g is accepted (a dialog may leave one
// outside 10..500): g = 0 gives the exponent −∞, and infinite powers clamp.
ByteTable GammaTable(uint32_t gamma);

// Two neighbouring bytes of a row at once, for large images: in the repeating
// blue, green, red order a 16-bit pair is (blue, green), (red, blue) or (green,
// red), and each table maps a pair to its two results.
struct GammaPairTables {
  std::array<uint16_t, 65536> blueGreen, redBlue, greenRed;
};

struct GammaStep {
  ByteTable red, green, blue;
  // The fast rows' pair tables for a call on `pixels` pixels, when they pay.
  std::unique_ptr<const GammaPairTables> pairs = nullptr;

  // All loads before the stores: `out` may alias anything, so a store between
  // them would force the compiler to reload.
  void operator()(const uint8_t* in, uint8_t* out) const {
    const uint8_t b = blue[in[0]], g = green[in[1]], r = red[in[2]];
    out[0] = b;
    out[1] = g;
    out[2] = r;
  }

  // The pair tables serve the rows below the vector lookups of AVX-512 VBMI;
  // `level` is the one the rows will run at.
  void Prepare(int64_t pixels, simd::Level level = simd::Level::kBaseline);
  // The fast rows at `level` (above plain), with the same bytes (see
  // gamma_rows.cpp).
  FastRow<GammaStep> RowAt(simd::Level level) const;
};

}  // namespace rx::adjust
