// The fast rows of ColorCMYKLevels: the byte conversions to CMYK and back written
// out, with the four ink tables, in a loop the compiler vectorises (the table
// lookups stay element by element).
#include <algorithm>

#include "adjust/cmyk_levels.h"
#include "simd/dispatch.h"

namespace rx::adjust {

namespace {

// Inks 255 − R, 255 − G, 255 − B; black their smallest; each remaining ink and
// the black scaled by its table; each channel 255 − (ink + black) with the sum
// limited to 255.
RX_KERNEL_INLINE void Pixels(const CmykLevelsStep& step, const uint8_t* __restrict in,
                             uint8_t* __restrict out, int64_t width) {
  const uint8_t* cyan = step.cyan.data();
  const uint8_t* magenta = step.magenta.data();
  const uint8_t* yellow = step.yellow.data();
  const uint8_t* black = step.black.data();
  for (int64_t x = 0; x < width; ++x) {
    const int32_t y = 255 - in[3 * x], m = 255 - in[3 * x + 1], c = 255 - in[3 * x + 2];
    const int32_t k = std::min(c, std::min(m, y));
    const int32_t scaledK = black[k];
    out[3 * x] = static_cast<uint8_t>(255 - std::min(yellow[y - k] + scaledK, 255));
    out[3 * x + 1] = static_cast<uint8_t>(255 - std::min(magenta[m - k] + scaledK, 255));
    out[3 * x + 2] = static_cast<uint8_t>(255 - std::min(cyan[c - k] + scaledK, 255));
  }
}

void ScalarRow(const CmykLevelsStep& step, const uint8_t* in, uint8_t* out, int64_t width) {
  Pixels(step, in, out, width);
}

// With AVX2 the tables are widened to 32-bit entries first, which the vectorised
// loop can look up lane by lane; worth it for rows of a few hundred pixels.
constexpr int64_t kWideRowMinimum = 256;

struct WideTables {
  int32_t cyan[256], magenta[256], yellow[256], black[256];
};

RX_KERNEL_INLINE void WidePixels(const WideTables& t, const uint8_t* __restrict in,
                                 uint8_t* __restrict out, int64_t width) {
  for (int64_t x = 0; x < width; ++x) {
    const int32_t y = 255 - in[3 * x], m = 255 - in[3 * x + 1], c = 255 - in[3 * x + 2];
    const int32_t k = std::min(c, std::min(m, y));
    const int32_t scaledK = t.black[k];
    out[3 * x] = static_cast<uint8_t>(255 - std::min(t.yellow[y - k] + scaledK, 255));
    out[3 * x + 1] = static_cast<uint8_t>(255 - std::min(t.magenta[m - k] + scaledK, 255));
    out[3 * x + 2] = static_cast<uint8_t>(255 - std::min(t.cyan[c - k] + scaledK, 255));
  }
}

RX_TARGET_AVX2 void WideRow(const CmykLevelsStep& step, const uint8_t* in, uint8_t* out,
                                   int64_t width) {
  WideTables t;
  for (size_t i = 0; i < 256; ++i) {
    t.cyan[i] = step.cyan[i];
    t.magenta[i] = step.magenta[i];
    t.yellow[i] = step.yellow[i];
    t.black[i] = step.black[i];
  }
  WidePixels(t, in, out, width);
}

void Avx2Row(const CmykLevelsStep& step, const uint8_t* in, uint8_t* out, int64_t width) {
  if (width >= kWideRowMinimum) {
    WideRow(step, in, out, width);
  } else {
    ScalarRow(step, in, out, width);
  }
}

}  // namespace

FastRow<CmykLevelsStep> CmykLevelsStep::RowAt(simd::Level level) const {
  return level >= simd::Level::kAvx2 ? &Avx2Row : &ScalarRow;
}

}  // namespace rx::adjust
