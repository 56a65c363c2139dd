// The fast rows of ColorCMYKLevels: the byte conversions to CMYK and back written
// out, with the four ink tables, in a loop the compiler vectorises (the table
// lookups stay element by element). With AVX-512 VBMI, 64 pixels at a time split
// into channel vectors, the four tables held in registers.
#include <algorithm>

#include "adjust/cmyk_levels.h"
#include "adjust/vbmi_planes.h"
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

#if RX_SIMD_X86

// GCC 12's AVX-512 intrinsics start their results from a deliberately
// uninitialised register, which -Wmaybe-uninitialized reports once inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

struct InkTable {
  __m512i q0, q1, q2, q3;
};

RX_TARGET_AVX512VBMI RX_KERNEL_INLINE InkTable LoadInkTable(const std::array<uint8_t, 256>& t) {
  return InkTable{_mm512_loadu_si512(t.data()), _mm512_loadu_si512(t.data() + 64),
                  _mm512_loadu_si512(t.data() + 128), _mm512_loadu_si512(t.data() + 192)};
}

RX_TARGET_AVX512VBMI RX_KERNEL_INLINE __m512i Look(const InkTable& t, __m512i v) {
  const __m512i low = _mm512_permutex2var_epi8(t.q0, v, t.q1);
  const __m512i high = _mm512_permutex2var_epi8(t.q2, v, t.q3);
  return _mm512_mask_blend_epi8(_mm512_movepi8_mask(v), low, high);
}

struct InkTables {
  InkTable cyan, magenta, yellow, black;
};

// 255 − (the scaled ink + the scaled black), the sum limited to 255 by
// saturation; the ink less black is max − the channel's byte.
RX_TARGET_AVX512VBMI RX_KERNEL_INLINE __m512i Channel(const InkTable& ink, __m512i max,
                                                      __m512i bytes, __m512i black) {
  const __m512i scaled = Look(ink, _mm512_sub_epi8(max, bytes));
  return _mm512_xor_si512(_mm512_adds_epu8(scaled, black), _mm512_set1_epi8(-1));
}

// The per-pixel step in channel vectors: with the largest byte max, black is
// 255 − max and each ink less black is max − the channel's byte.
RX_TARGET_AVX512VBMI RX_KERNEL_INLINE void SixtyFourPixels(const InkTables& t, __m512i v0,
                                                           __m512i v1, __m512i v2,
                                                           __m512i out[3]) {
  const vbmi::Planes p = vbmi::SplitPlanes(v0, v1, v2);
  const __m512i max = _mm512_max_epu8(_mm512_max_epu8(p.blue, p.green), p.red);
  const __m512i black = Look(t.black, _mm512_xor_si512(max, _mm512_set1_epi8(-1)));
  const vbmi::Planes result{Channel(t.yellow, max, p.blue, black),
                            Channel(t.magenta, max, p.green, black),
                            Channel(t.cyan, max, p.red, black)};
  for (int s = 0; s < 3; ++s) out[s] = vbmi::Join(result, s);
}

RX_TARGET_AVX512VBMI void VbmiRow(const CmykLevelsStep& step, const uint8_t* in, uint8_t* out,
                                  int64_t width) {
  const InkTables t{LoadInkTable(step.cyan), LoadInkTable(step.magenta),
                    LoadInkTable(step.yellow), LoadInkTable(step.black)};
  __m512i result[3];
  int64_t x = 0;
  for (; x + 64 <= width; x += 64, in += 192, out += 192) {
    SixtyFourPixels(t, _mm512_loadu_si512(in), _mm512_loadu_si512(in + 64),
                    _mm512_loadu_si512(in + 128), result);
    for (int s = 0; s < 3; ++s) _mm512_storeu_si512(out + 64 * s, result[s]);
  }
  if (x == width) return;
  // The last pixels through masked loads and stores (slower than plain ones,
  // so only here).
  __mmask64 part[3];
  for (int s = 0; s < 3; ++s) part[s] = vbmi::FirstBytes(3 * (width - x) - 64 * s);
  SixtyFourPixels(t, _mm512_maskz_loadu_epi8(part[0], in),
                  _mm512_maskz_loadu_epi8(part[1], in + 64),
                  _mm512_maskz_loadu_epi8(part[2], in + 128), result);
  for (int s = 0; s < 3; ++s) _mm512_mask_storeu_epi8(out + 64 * s, part[s], result[s]);
}

#pragma GCC diagnostic pop

#endif

}  // namespace

FastRow<CmykLevelsStep> CmykLevelsStep::RowAt(simd::Level level) const {
#if RX_SIMD_X86
  if (simd::VbmiAt(level)) return &VbmiRow;
#endif
  return level >= simd::Level::kAvx2 ? &Avx2Row : &ScalarRow;
}

}  // namespace rx::adjust
