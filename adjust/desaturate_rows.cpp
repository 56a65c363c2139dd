// The fast rows of Desaturate: the grey table looked up by each pixel's largest
// and smallest byte, as the per-pixel step does.
#include <algorithm>
#include <bit>
#include <cstring>

#include "adjust/desaturate.h"
#include "simd/dispatch.h"

#include "adjust/vbmi_planes.h"

namespace rx::adjust {

namespace {

// Selections rather than std::max / std::min, which the compiler may turn into
// branches that varied pixels mispredict.
RX_KERNEL_INLINE uint32_t GreyOf(const uint8_t* table, const uint8_t* bgr) {
  const uint32_t b = bgr[0], g = bgr[1], r = bgr[2];
  const uint32_t hiBG = b > g ? b : g, loBG = b < g ? b : g;
  const uint32_t hi = hiBG > r ? hiBG : r, lo = loBG < r ? loBG : r;
  return table[hi << 8 | lo];
}

RX_KERNEL_INLINE void PutGrey(uint8_t* out, uint32_t v) {
  out[0] = static_cast<uint8_t>(v);
  out[1] = static_cast<uint8_t>(v);
  out[2] = static_cast<uint8_t>(v);
}

// Four greys as three 32-bit words (byte 0 the lowest).
RX_KERNEL_INLINE void PutFourGreys(uint8_t* out, uint32_t v0, uint32_t v1, uint32_t v2,
                                   uint32_t v3) {
  const uint32_t w0 = v0 * 0x010101u | v1 << 24;
  const uint32_t w1 = v1 * 0x0101u | v2 * 0x01010000u;
  const uint32_t w2 = v2 | v3 * 0x01010100u;
  std::memcpy(out, &w0, 4);
  std::memcpy(out + 4, &w1, 4);
  std::memcpy(out + 8, &w2, 4);
}

// Four pixels at a time, written as three 32-bit words of their greys.
void ScalarRow(const uint8_t* table, const uint8_t* in, uint8_t* out, int64_t width) {
  int64_t x = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (; x + 4 <= width; x += 4, in += 12, out += 12) {
      PutFourGreys(out, GreyOf(table, in), GreyOf(table, in + 3), GreyOf(table, in + 6),
                   GreyOf(table, in + 9));
    }
  }
  for (; x < width; ++x, in += 3, out += 3) PutGrey(out, GreyOf(table, in));
}

// With AVX2 the largest and smallest bytes of a run of pixels are found in
// vectors first, then looked up one by one.
constexpr int64_t kRun = 256;

RX_KERNEL_INLINE void GreyIndices(const uint8_t* __restrict in, uint16_t* __restrict index,
                                  int64_t n) {
  for (int64_t j = 0; j < n; ++j) {
    const uint8_t b = in[3 * j], g = in[3 * j + 1], r = in[3 * j + 2];
    const uint8_t hi = std::max(std::max(b, g), r), lo = std::min(std::min(b, g), r);
    index[j] = static_cast<uint16_t>(hi << 8 | lo);
  }
}

RX_TARGET_AVX2 void WideRow(const uint8_t* table, const uint8_t* in, uint8_t* out,
                                   int64_t width) {
  alignas(32) uint16_t index[kRun];
  for (int64_t x = 0; x < width; x += kRun, in += 3 * kRun, out += 3 * kRun) {
    const int64_t n = std::min(kRun, width - x);
    GreyIndices(in, index, n);
    int64_t j = 0;
    if constexpr (std::endian::native == std::endian::little) {
      for (; j + 4 <= n; j += 4) {
        PutFourGreys(out + 3 * j, table[index[j]], table[index[j + 1]], table[index[j + 2]],
                     table[index[j + 3]]);
      }
    }
    for (; j < n; ++j) PutGrey(out + 3 * j, table[index[j]]);
  }
}

#if RX_SIMD_X86

// GCC 12's AVX-512 intrinsics start their results from a deliberately
// uninitialised register, which -Wmaybe-uninitialized reports once inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

// With AVX-512 VBMI the grey is computed, 64 pixels at a time, by the round
// trip's own double operations. The table's grey depends only on the
// intensity byte trunc(((m + n) × 0.5) × 255), where m and n are the doubles
// hi / 255 and lo / 255 of the largest and smallest byte; so the fast row takes
// that byte in doubles and looks its grey up in a 256-entry table.
//
// v / 255 is formed without a division: for a byte v < 255 the product
// P = v × 0x0101010101010101 is floor(v × 2^64 / 255), and v × 2^64 / 255 = P
// + v / 255 rounds to the same double as P (the dropped low bits of P, v's byte
// pattern repeated, are never exactly half a unit: that would take the low
// byte 0); for v = 255, P = 2^64 − 1 rounds to 2^64. So the rounded conversion
// of P to a double is exactly 2^64 × (v / 255.0), and since scaling by powers of
// two commutes with rounding, ((m + n) × 0.5) = (P_hi + P_lo) × 2^-65 in doubles.
struct DesaturateVectors {
  alignas(64) uint8_t spread[3][64];                 // grey k to bytes 3k, 3k + 1, 3k + 2
  alignas(64) uint8_t words[8][64];                  // pixels 8j … 8j + 7 to 64-bit lanes
};

constexpr DesaturateVectors MakeDesaturateVectors() {
  DesaturateVectors v{};
  for (int j = 0; j < 64; ++j) {
    for (int t = 0; t < 3; ++t) v.spread[t][j] = static_cast<uint8_t>((64 * t + j) / 3);
    for (int w = 0; w < 8; ++w) v.words[w][j] = static_cast<uint8_t>(8 * w + j / 8);
  }
  return v;
}

constexpr DesaturateVectors kDesaturateVectors = MakeDesaturateVectors();

// The grey of each intensity byte, as the table holds it: the pixel (I + 1, I)
// has the intensity byte I (its sum is odd, far from a truncation step), and
// (255, 255) has 255.
std::array<uint8_t, 256> GreyOfIntensity(const uint8_t* table) {
  std::array<uint8_t, 256> grey{};
  for (size_t i = 0; i < 255; ++i) grey[i] = table[(i + 1) << 8 | i];
  grey[255] = table[0xFFFF];
  return grey;
}

// The intensity bytes of pixels 8w … 8w + 7 as 32-bit lanes: ((P_hi + P_lo) ×
// 2^-65) × 255 is (P_hi + P_lo) × (255 × 2^-65) rounded once, as both factors
// are exact and so is the first product.
RX_TARGET_AVX512VBMI RX_KERNEL_INLINE __m256i EightIntensities(__m512i hi, __m512i lo, int w) {
  const __m512i pick = _mm512_load_si512(kDesaturateVectors.words[w]);
  const __m512d a = _mm512_cvtepu64_pd(_mm512_permutexvar_epi8(pick, hi));
  const __m512d b = _mm512_cvtepu64_pd(_mm512_permutexvar_epi8(pick, lo));
  return _mm512_cvttpd_epi32(_mm512_mul_pd(_mm512_add_pd(a, b), _mm512_set1_pd(0x1.FEp-58)));
}

RX_TARGET_AVX512VBMI RX_KERNEL_INLINE __m128i SixteenIntensities(__m512i hi, __m512i lo, int w) {
  const __m512i both = _mm512_inserti64x4(_mm512_castsi256_si512(EightIntensities(hi, lo, w)),
                                          EightIntensities(hi, lo, w + 1), 1);
  return _mm512_cvtepi32_epi8(both);
}

struct GreyTable {
  __m512i q0, q1, q2, q3;
};

// 64 pixels from (up to) 192 bytes in v0, v1, v2 to their 192 grey bytes.
RX_TARGET_AVX512VBMI RX_KERNEL_INLINE void SixtyFourGreys(const GreyTable& t, __m512i v0,
                                                          __m512i v1, __m512i v2, __m512i out[3]) {
  const DesaturateVectors& k = kDesaturateVectors;
  const vbmi::Planes p = vbmi::SplitPlanes(v0, v1, v2);
  const __m512i hi = _mm512_max_epu8(_mm512_max_epu8(p.blue, p.green), p.red);
  const __m512i lo = _mm512_min_epu8(_mm512_min_epu8(p.blue, p.green), p.red);
  __m512i intensity = _mm512_castsi128_si512(SixteenIntensities(hi, lo, 0));
  intensity = _mm512_inserti32x4(intensity, SixteenIntensities(hi, lo, 2), 1);
  intensity = _mm512_inserti32x4(intensity, SixteenIntensities(hi, lo, 4), 2);
  intensity = _mm512_inserti32x4(intensity, SixteenIntensities(hi, lo, 6), 3);
  const __m512i low = _mm512_permutex2var_epi8(t.q0, intensity, t.q1);
  const __m512i high = _mm512_permutex2var_epi8(t.q2, intensity, t.q3);
  const __m512i grey = _mm512_mask_blend_epi8(_mm512_movepi8_mask(intensity), low, high);
  for (int s = 0; s < 3; ++s)
    out[s] = _mm512_permutexvar_epi8(_mm512_load_si512(k.spread[s]), grey);
}

// Up to 64 pixels through masked loads and stores (a masked load is slower
// than a plain one, so only at the ends of a row).
RX_TARGET_AVX512VBMI RX_KERNEL_INLINE void PartialGroup(const GreyTable& t, const uint8_t* in,
                                                        uint8_t* out, int64_t pixels) {
  __mmask64 part[3];
  for (int s = 0; s < 3; ++s) part[s] = vbmi::FirstBytes(3 * pixels - 64 * s);
  __m512i result[3];
  SixtyFourGreys(t, _mm512_maskz_loadu_epi8(part[0], in), _mm512_maskz_loadu_epi8(part[1], in + 64),
                 _mm512_maskz_loadu_epi8(part[2], in + 128), result);
  for (int s = 0; s < 3; ++s) _mm512_mask_storeu_epi8(out + 64 * s, part[s], result[s]);
}

// The pixels before `out` + 3 × p lies on a 64-byte boundary (3 × 43 ≡ 1 mod 64).
inline int64_t PixelsToAlignment(const uint8_t* out) {
  const auto offset = static_cast<int64_t>(reinterpret_cast<uintptr_t>(out) & 63);
  return (64 - offset) * 43 & 63;
}

// With `stream`, the whole groups are written with streaming stores (see
// DesaturateStep::Prepare), from the first pixel whose result is aligned.
template <bool kStream>
RX_TARGET_AVX512VBMI void VbmiRow(const uint8_t* greys, const uint8_t* in, uint8_t* out,
                                  int64_t width) {
  const GreyTable t{_mm512_loadu_si512(greys), _mm512_loadu_si512(greys + 64),
                    _mm512_loadu_si512(greys + 128), _mm512_loadu_si512(greys + 192)};
  int64_t x = 0;
  if constexpr (kStream) {
    x = std::min(width, PixelsToAlignment(out));
    if (x > 0) PartialGroup(t, in, out, x);
    in += 3 * x;
    out += 3 * x;
  }
  __m512i result[3];
  for (; x + 64 <= width; x += 64, in += 192, out += 192) {
    SixtyFourGreys(t, _mm512_loadu_si512(in), _mm512_loadu_si512(in + 64),
                   _mm512_loadu_si512(in + 128), result);
    for (int s = 0; s < 3; ++s) {
      if constexpr (kStream) {
        _mm512_stream_si512(reinterpret_cast<__m512i*>(out + 64 * s), result[s]);
      } else {
        _mm512_storeu_si512(out + 64 * s, result[s]);
      }
    }
  }
  if (x < width) PartialGroup(t, in, out, width - x);
  if constexpr (kStream) _mm_sfence();
}

void VbmiStepRow(const DesaturateStep& step, const uint8_t* in, uint8_t* out, int64_t width) {
  // A step that was not prepared derives the intensity greys for each row.
  const std::array<uint8_t, 256> greys =
      step.prepared ? step.greyOfIntensity : GreyOfIntensity(step.grey->data());
  if (step.streaming) {
    VbmiRow<true>(greys.data(), in, out, width);
  } else {
    VbmiRow<false>(greys.data(), in, out, width);
  }
}

#pragma GCC diagnostic pop

#endif

void BaselineStepRow(const DesaturateStep& step, const uint8_t* in, uint8_t* out,
                     int64_t width) {
  ScalarRow(step.grey->data(), in, out, width);
}

void Avx2StepRow(const DesaturateStep& step, const uint8_t* in, uint8_t* out, int64_t width) {
  WideRow(step.grey->data(), in, out, width);
}

}  // namespace

void DesaturateStep::Prepare(int64_t pixels, simd::Level level) {
#if RX_SIMD_X86
  if (!simd::VbmiAt(level)) return;
  greyOfIntensity = GreyOfIntensity(grey->data());
  prepared = true;
  streaming = pixels >= kStreamingMinimumPixels;
#else
  (void)pixels, (void)level;
#endif
}

FastRow<DesaturateStep> DesaturateStep::RowAt(simd::Level level) const {
#if RX_SIMD_X86
  if (simd::VbmiAt(level)) return &VbmiStepRow;
#endif
  return level >= simd::Level::kAvx2 ? &Avx2StepRow : &BaselineStepRow;
}

}  // namespace rx::adjust
