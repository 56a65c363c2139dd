// Fast spans between RGB and HSV (RGB and HSI have the HSI kernel,
// kernels/hsi_kernel.h).
//
// From RGB: V is the largest byte itself, and S depends on the largest and
// smallest byte alone, so it comes exactly from a table of the 256 × 256
// (max, min) pairs made once with the plain step. The hue byte is the truncation
// of 42.5 × num / d + base in byte steps (num the difference of the two other
// bytes, d = max − min, base 0, 85, 170 or 255 by the case), a fraction with
// denominator 2d ≤ 510: unless it is exactly an integer it lies at least 1/510 of
// a step from one, far beyond the float estimate's error (a few units of 2^-16 of
// a step). The exact integers are the pixels the estimate leaves undecided; their
// hue is recomputed in doubles as the plain kernel computes it.
//
// To RGB: each hue byte fixes which output takes which of the kernel's values:
// V (the value byte itself), p = (1 − S)V (a table by S and V bytes) and one of q
// or t, estimated in floats. Undecided pixels take the plain per-pixel step.
//
// Both have an AVX2 build of eight pixels a block and an AVX-512 build of sixteen.
#include "kernels/fast_span_kernels.h"
#include "kernels/wide16_lanes.h"
#include "kernels/wide_lanes.h"

#if RX_SIMD_X86

#include <algorithm>

#include "color/conversions.h"
#include "kernels/color_spaces.h"
#include "kernels/pixel_step.h"
#include "kernels/span_by_order.h"

namespace rx::kernels {

namespace {

using color::Model;

// Bounds, in units of 2^-16 of a byte step. The estimates' errors stay below 10
// units plus the sextant's share (see FloatSextantsAgree); from RGB any value
// that is not an exact integer lies at least 128 units from one.
constexpr int32_t kHueBound = 32;
constexpr int32_t kToRgbBound = 32;

// ---- Tables made once from the plain step -------------------------------------------

// Fills `table` the first time only; later callers wait for the first.
template <typename Table, typename Fill>
const Table& Built(Table& table, Fill fill) {
  static const bool built = (fill(table), true);
  (void)built;
  return table;
}

// By max × 256 + min: the S byte of HSV.
struct HsvSaturations {
  uint8_t bytes[65536];
};

const HsvSaturations& HsvSaturationTable() {
  static HsvSaturations table;
  return Built(table, [](HsvSaturations& t) {
    for (int max = 0; max < 256; ++max) {
      for (int min = 0; min <= max; ++min) {
        const uint8_t rgb[3] = {uint8_t(max), uint8_t(min), uint8_t(min)};
        uint8_t hsv[3];
        color::RGBtoHSV(hsv, rgb);
        t.bytes[max * 256 + min] = hsv[1];
      }
    }
  });
}

// By S × 256 + V byte: the byte of p = (1 − S)V. Hue byte 0 puts p in blue.
struct HsvLows {
  uint8_t bytes[65536];
};

const HsvLows& HsvLowTable() {
  static HsvLows table;
  return Built(table, [](HsvLows& t) {
    for (int s = 0; s < 256; ++s) {
      for (int v = 0; v < 256; ++v) {
        const uint8_t hsv[3] = {0, uint8_t(s), uint8_t(v)};
        uint8_t rgb[3];
        color::HSVtoRGB(rgb, hsv);
        t.bytes[s * 256 + v] = rgb[2];
      }
    }
  });
}

// ---- Tables by hue byte, from the kernels' own hue terms -------------------------

// By sextant, for each output (R in bits 0-1, G in 2-3, B in 4-5): 0 takes V, 1 takes p, 2 the
// estimated q (odd sextants, weight f) or t (even sextants, weight 1 − f), as HsvSextantToRgb
// arranges them.
constexpr int32_t HsvRolesOf(int sextant) {
  constexpr int kRoles[6][3] = {{0, 2, 1}, {2, 0, 1}, {1, 0, 2}, {1, 2, 0}, {2, 1, 0}, {0, 1, 2}};
  return kRoles[sextant][0] | kRoles[sextant][1] << 2 | kRoles[sextant][2] << 4;
}

// The sextant of hue byte h in floats, as the span computes it: x = h × (6/255),
// its integer part (6 read as 0) and fraction.
constexpr float kSixOver255 = 6.0f / 255.0f;

constexpr bool FloatSextantsAgree() {
  for (int h = 0; h < 256; ++h) {
    const color::HsvSextant exact = color::detail::kHsvSextantByHueByte[static_cast<size_t>(h)];
    const float x = static_cast<float>(h) * kSixOver255;
    const int whole = static_cast<int>(x);
    const float f = x - static_cast<float>(whole);
    if ((whole == 6 ? 0 : whole) != exact.index) return false;
    const double error = static_cast<double>(f) - exact.f;
    if (error > 1e-6 || error < -1e-6) return false;
    if ((exact.index % 2 == 1 ? exact.f : 1.0 - exact.f) == 0.0) return false;
  }
  return true;
}
// Every hue byte falls in the sextant the kernel gives it, with a fraction within
// 1e-6 of the kernel's: an error of at most 255 × 1e-6 byte steps (17 units) in
// the estimate of q or t, inside kToRgbBound with its own few units. And the
// kernel's weight of q or t is never exactly 0.
static_assert(FloatSextantsAgree(), "float sextants match the kernel's");

// ---- Lane helpers -------------------------------------------------------------------

RX_TARGET_AVX2 RX_KERNEL_INLINE __m256i Select(__m256i mask, __m256i ifSet, __m256i ifClear) {
  return _mm256_blendv_epi8(ifClear, ifSet, mask);
}

// The output `c` (0, 1, 2) of roles: role 0, 1 or the estimate.
RX_TARGET_AVX2 RX_KERNEL_INLINE wide::Bytes8 ByRole(__m256i roles, int c, __m256i role0,
                                                    __m256i role1, const wide::Bytes8& estimate) {
  const __m256i role = _mm256_and_si256(_mm256_srli_epi32(roles, 2 * c), _mm256_set1_epi32(3));
  const __m256i is0 = _mm256_cmpeq_epi32(role, _mm256_setzero_si256());
  const __m256i is1 = _mm256_cmpeq_epi32(role, _mm256_set1_epi32(1));
  return {Select(is0, role0, Select(is1, role1, estimate.byte)),
          _mm256_andnot_si256(_mm256_or_si256(is0, is1), estimate.undecided)};
}

// ---- RGB to HSV -------------------------------------------------------------------

// The hue byte exactly as RGBtoHSVKernel and the encoding give it.
RX_TARGET_AVX2 uint8_t ExactHueByte(const uint8_t* rgb) {
  const color::DecodeTable& unit = color::DecodeTableOf(Model::kRGB, 0);
  const double r = unit[rgb[0]], g = unit[rgb[1]], b = unit[rgb[2]];
  const double max = color::detail::Max3(r, g, b);
  const double min = color::detail::Min3(r, g, b);
  const double d = max - min;
  // A grey has hue 0 (black's −1 clamps to byte 0); d is then 0, and otherwise
  // S is not 0.
  if (d == 0.0) return 0;
  const bool red = r == max;
  const bool green = !red && g == max;
  return color::EncodeComponent(Model::kHSV, 0, color::detail::HueDegrees(red, green, r, g, b, d));
}

// S and V of a pixel from the (max, min) table.
RX_KERNEL_INLINE void SaturationAndValue(const HsvSaturations& table, const uint8_t* rgb, uint8_t* out) {
  const uint8_t max = std::max(std::max(rgb[0], rgb[1]), rgb[2]);
  const uint8_t min = std::min(std::min(rgb[0], rgb[1]), rgb[2]);
  out[1] = table.bytes[max * 256 + min];
  out[2] = max;
}

// One pixel from RGB exactly: the hue in doubles, S and V from the table.
template <PixelOrder Order>
RX_KERNEL_INLINE void ExactHsvPixel(const HsvSaturations& table, const uint8_t* src, uint8_t* dst) {
  uint8_t rgb[3];
  LoadComponents<3, Order>(src, rgb, std::make_index_sequence<3>());
  uint8_t out[3];
  SaturationAndValue(table, rgb, out);
  out[0] = ExactHueByte(rgb);
  StoreComponents<3, Order>(out, dst, std::make_index_sequence<3>());
}

// The pixels of a batch of exact hues written out, each with its S and V.
template <PixelOrder Order>
RX_KERNEL_INLINE void StoreHsvPixels(const HsvSaturations& table, const uint8_t (*rgb)[3], const int32_t* hue,
                    const size_t* pixels, size_t lanes, uint8_t* dst) {
  for (size_t k = 0; k < lanes; ++k) {
    uint8_t out[3];
    SaturationAndValue(table, rgb[k], out);
    out[0] = static_cast<uint8_t>(hue[k]);
    StoreComponents<3, Order>(out, dst + 3 * pixels[k], std::make_index_sequence<3>());
  }
}

// The hue bytes of four pixels given as decoded doubles, exactly as
// ExactHueByte computes them one at a time (the same operations in the same
// order, lane by lane).
RX_TARGET_AVX2 RX_KERNEL_INLINE __m128i ExactHueBytes4(__m256d r, __m256d g, __m256d b) {
  // Max3 and Min3: the first operand kept unless a later one is larger
  // (smaller); the values are finite, so max/min give the same doubles.
  const __m256d max = _mm256_max_pd(_mm256_max_pd(g, r), b);
  const __m256d min = _mm256_min_pd(_mm256_min_pd(g, r), b);
  const __m256d d = _mm256_sub_pd(max, min);
  const __m256d red = _mm256_cmp_pd(r, max, _CMP_EQ_OQ);
  const __m256d green = _mm256_andnot_pd(red, _mm256_cmp_pd(g, max, _CMP_EQ_OQ));
  // HueDegrees: the case's difference over d, the sextant's offset, × 60, and
  // + 360 when negative.
  const __m256d diff = _mm256_blendv_pd(
      _mm256_blendv_pd(_mm256_sub_pd(r, g), _mm256_sub_pd(b, r), green), _mm256_sub_pd(g, b), red);
  const __m256d q = _mm256_div_pd(diff, d);
  const __m256d offset = _mm256_blendv_pd(_mm256_set1_pd(4.0), _mm256_set1_pd(2.0), green);
  const __m256d sextant = _mm256_blendv_pd(_mm256_add_pd(q, offset), q, red);
  __m256d h = _mm256_mul_pd(_mm256_set1_pd(60.0), sextant);
  h = _mm256_blendv_pd(h, _mm256_add_pd(h, _mm256_set1_pd(360.0)),
                       _mm256_cmp_pd(h, _mm256_setzero_pd(), _CMP_LT_OQ));
  // EncodeComponent with the hue's (360, 0): (h − 0) × 255 / 360, limited to
  // 0..255 as ClampTruncateByte limits it, truncated.
  const __m256d v =
      _mm256_div_pd(_mm256_mul_pd(_mm256_sub_pd(h, _mm256_setzero_pd()), _mm256_set1_pd(255.0)),
                    _mm256_set1_pd(360.0));
  const __m256d positive = _mm256_cmp_pd(v, _mm256_setzero_pd(), _CMP_GT_OQ);
  const __m256d below = _mm256_cmp_pd(v, _mm256_set1_pd(255.0), _CMP_LT_OQ);
  // A grey (d = 0) has hue 0, as in ExactHueByte.
  const __m256d keep = _mm256_and_pd(positive, _mm256_cmp_pd(d, _mm256_setzero_pd(), _CMP_NEQ_UQ));
  const __m256d clamped = _mm256_and_pd(keep, _mm256_blendv_pd(_mm256_set1_pd(255.0), v, below));
  return _mm256_cvttpd_epi32(clamped);
}

template <PixelOrder Order>
struct HsvFromRgbKernel {
  static constexpr size_t kInBytes = 3;
  static constexpr size_t kOutBytes = 3;
  // A few percent of pixels have an exact integer hue.
  static constexpr bool kDeferExact = true;

  RX_TARGET_AVX2 RX_KERNEL_INLINE unsigned Block(const uint8_t* src, uint8_t* dst) const {
    const wide::Pixels8 px = wide::Load3<Order>(src);
    const __m256i r = px.c[0], g = px.c[1], b = px.c[2];
    const __m256i max = _mm256_max_epi32(_mm256_max_epi32(r, g), b);
    const __m256i min = _mm256_min_epi32(_mm256_min_epi32(r, g), b);
    const __m256i d = _mm256_sub_epi32(max, min);
    const __m256i red = _mm256_cmpeq_epi32(r, max);
    const __m256i green = _mm256_andnot_si256(red, _mm256_cmpeq_epi32(g, max));
    const __m256i num = Select(red, _mm256_sub_epi32(g, b),
                               Select(green, _mm256_sub_epi32(b, r), _mm256_sub_epi32(r, g)));
    // Base in byte steps: 0 (255 when the red case's hue is negative), 85, 170.
    const __m256i negative = _mm256_and_si256(red, _mm256_cmpgt_epi32(_mm256_setzero_si256(), num));
    const __m256i base = Select(red, _mm256_and_si256(negative, _mm256_set1_epi32(255)),
                                Select(green, _mm256_set1_epi32(85), _mm256_set1_epi32(170)));
    const __m256 q = _mm256_div_ps(_mm256_cvtepi32_ps(num),
                                   _mm256_cvtepi32_ps(_mm256_max_epi32(d, _mm256_set1_epi32(1))));
    const __m256 units =
        _mm256_add_ps(_mm256_mul_ps(q, _mm256_set1_ps(42.5f * 65536.0f)),
                      _mm256_mul_ps(_mm256_cvtepi32_ps(base), _mm256_set1_ps(65536.0f)));
    wide::Bytes8 hue = wide::FromUnits(units, kHueBound);
    // A grey has hue 0. Two equal bytes other than the max make the quotient an
    // exact 0, so the hue is the base exactly.
    const __m256i zero = _mm256_setzero_si256();
    const __m256i grey = _mm256_cmpeq_epi32(d, zero);
    const __m256i onBase = _mm256_cmpeq_epi32(num, zero);
    hue.byte = _mm256_andnot_si256(grey, Select(onBase, base, hue.byte));
    hue.undecided = _mm256_andnot_si256(_mm256_or_si256(grey, onBase), hue.undecided);

    const __m256i index = _mm256_or_si256(_mm256_slli_epi32(max, 8), min);
    const wide::Bytes8 out[3] = {hue, wide::Decided(wide::LookupBytes(hsv_.bytes, index)),
                                 wide::Decided(max)};
    return wide::Store3<Order>(out, dst);
  }

  // The undecided pixels by index, four at a time in doubles.
  RX_TARGET_AVX2 void ExactBatch(const uint8_t* src, uint8_t* dst, const size_t* pixels,
                                 size_t count) const {
    const color::DecodeTable& unit = color::DecodeTableOf(Model::kRGB, 0);
    for (size_t i = 0; i < count; i += 4) {
      const size_t lanes = std::min<size_t>(4, count - i);
      alignas(32) double decoded[3][4];
      uint8_t rgb[4][3];
      for (size_t k = 0; k < 4; ++k) {
        // Short batches repeat their last pixel in the spare lanes.
        const size_t p = pixels[i + std::min(k, lanes - 1)];
        LoadComponents<3, Order>(src + 3 * p, rgb[k], std::make_index_sequence<3>());
        for (int c = 0; c < 3; ++c) decoded[c][k] = unit[rgb[k][c]];
      }
      alignas(16) int32_t hue[4];
      _mm_store_si128(reinterpret_cast<__m128i*>(hue),
                      ExactHueBytes4(_mm256_load_pd(decoded[0]), _mm256_load_pd(decoded[1]),
                                     _mm256_load_pd(decoded[2])));
      StoreHsvPixels<Order>(hsv_, rgb, hue, pixels + i, lanes, dst);
    }
  }

  RX_TARGET_AVX2 void Exact(const uint8_t* src, uint8_t* dst) const {
    ExactHsvPixel<Order>(hsv_, src, dst);
  }

 private:
  const HsvSaturations& hsv_ = HsvSaturationTable();
};

// ---- HSV to RGB -------------------------------------------------------------------

template <PixelOrder Order>
struct HsvToRgbKernel {
  static constexpr size_t kInBytes = 3;
  static constexpr size_t kOutBytes = 3;
  static constexpr bool kDeferExact = false;

  RX_TARGET_AVX2 RX_KERNEL_INLINE unsigned Block(const uint8_t* src, uint8_t* dst) const {
    const wide::Pixels8 px = wide::Load3<Order>(src);
    const __m256i h = px.c[0], s = px.c[1], v = px.c[2];
    // The sextant and its fraction (see FloatSextantsAgree), its roles by lane.
    const __m256 x = _mm256_mul_ps(_mm256_cvtepi32_ps(h), _mm256_set1_ps(kSixOver255));
    const __m256 whole = _mm256_round_ps(x, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    const __m256 f = _mm256_sub_ps(x, whole);
    __m256i sextant = _mm256_cvttps_epi32(whole);
    sextant = _mm256_andnot_si256(_mm256_cmpeq_epi32(sextant, _mm256_set1_epi32(6)), sextant);
    const __m256i roles = _mm256_permutevar8x32_epi32(
        _mm256_setr_epi32(HsvRolesOf(0), HsvRolesOf(1), HsvRolesOf(2), HsvRolesOf(3), HsvRolesOf(4),
                          HsvRolesOf(5), 0, 0),
        sextant);
    const __m256i odd =
        _mm256_cmpeq_epi32(_mm256_and_si256(sextant, _mm256_set1_epi32(1)), _mm256_set1_epi32(1));
    const __m256 weight =
        _mm256_blendv_ps(_mm256_sub_ps(_mm256_set1_ps(1.0f), f), f, _mm256_castsi256_ps(odd));
    const __m256i low = wide::LookupBytes(lows_.bytes, _mm256_or_si256(_mm256_slli_epi32(s, 8), v));
    // q or t = (1 − S × weight) V, in units.
    const __m256 sat = _mm256_mul_ps(_mm256_cvtepi32_ps(s), _mm256_set1_ps(1.0f / 255.0f));
    const __m256 factor = _mm256_sub_ps(_mm256_set1_ps(1.0f), _mm256_mul_ps(sat, weight));
    const __m256 units =
        _mm256_mul_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(v), _mm256_set1_ps(65536.0f)), factor);
    wide::Bytes8 third = wide::FromUnits(units, kToRgbBound);
    // With S = 0 the value is V itself, and with V = 0 it is 0. (The kernel's
    // weight is never exactly 0: no hue byte lands on an odd sextant's start.)
    const __m256i zero = _mm256_setzero_si256();
    const __m256i isV = _mm256_or_si256(_mm256_cmpeq_epi32(s, zero), _mm256_cmpeq_epi32(v, zero));
    third.byte = Select(isV, v, third.byte);
    third.undecided = _mm256_andnot_si256(isV, third.undecided);
    const wide::Bytes8 out[3] = {ByRole(roles, 0, v, low, third), ByRole(roles, 1, v, low, third),
                                 ByRole(roles, 2, v, low, third)};
    return wide::Store3<Order>(out, dst);
  }

  RX_TARGET_AVX2 void Exact(const uint8_t* src, uint8_t* dst) const {
    ConvertStoredPixel<kHsvId, kRgbId, Order>(src, dst);
  }

 private:
  const HsvLows& lows_ = HsvLowTable();
};

// ---- The same at the AVX-512 level, sixteen pixels at a time ------------------------
//
// The same estimates, bounds and tables, with the constants set once per span and
// kept in registers and mask registers for the cases. Where a fused multiply-add
// replaces a product and a sum it rounds once instead of twice, so the estimates
// stay within the bounds above: the hue, q rounded once and the sum (below 2^24
// units) once, is within about one unit; to RGB, the factor and the product
// carry one rounding less than in HsvToRgbKernel.

RX_TARGET_AVX512 RX_KERNEL_INLINE __m512i Max16(__m512i a, __m512i b) {
  return _mm512_maskz_max_epi32(wide16::kAllLanes, a, b);
}
RX_TARGET_AVX512 RX_KERNEL_INLINE __m512i Min16(__m512i a, __m512i b) {
  return _mm512_maskz_min_epi32(wide16::kAllLanes, a, b);
}
// a × 256 + b, for bytes a and b: the index of a table by two bytes.
RX_TARGET_AVX512 RX_KERNEL_INLINE __m512i PairIndex(__m512i a, __m512i b) {
  return _mm512_or_si512(_mm512_maskz_slli_epi32(wide16::kAllLanes, a, 8), b);
}

// ExactHueBytes4 for eight pixels.
RX_TARGET_AVX512 RX_KERNEL_INLINE __m256i ExactHueBytes8(__m512d r, __m512d g, __m512d b) {
  constexpr __mmask8 kAll = 0xFF;
  const __m512d max = _mm512_maskz_max_pd(kAll, _mm512_maskz_max_pd(kAll, g, r), b);
  const __m512d min = _mm512_maskz_min_pd(kAll, _mm512_maskz_min_pd(kAll, g, r), b);
  const __m512d d = _mm512_sub_pd(max, min);
  const __mmask8 red = _mm512_cmp_pd_mask(r, max, _CMP_EQ_OQ);
  const __mmask8 green = _mm512_mask_cmp_pd_mask(static_cast<__mmask8>(~red), g, max, _CMP_EQ_OQ);
  __m512d diff = _mm512_mask_blend_pd(green, _mm512_sub_pd(r, g), _mm512_sub_pd(b, r));
  diff = _mm512_mask_blend_pd(red, diff, _mm512_sub_pd(g, b));
  const __m512d q = _mm512_div_pd(diff, d);
  const __m512d offset = _mm512_mask_blend_pd(green, _mm512_set1_pd(4.0), _mm512_set1_pd(2.0));
  const __m512d sextant = _mm512_mask_blend_pd(red, _mm512_add_pd(q, offset), q);
  __m512d h = _mm512_mul_pd(_mm512_set1_pd(60.0), sextant);
  h = _mm512_mask_add_pd(h, _mm512_cmp_pd_mask(h, _mm512_setzero_pd(), _CMP_LT_OQ), h,
                         _mm512_set1_pd(360.0));
  const __m512d v =
      _mm512_div_pd(_mm512_mul_pd(_mm512_sub_pd(h, _mm512_setzero_pd()), _mm512_set1_pd(255.0)),
                    _mm512_set1_pd(360.0));
  const __mmask8 keep = _mm512_cmp_pd_mask(v, _mm512_setzero_pd(), _CMP_GT_OQ) &
                        _mm512_cmp_pd_mask(d, _mm512_setzero_pd(), _CMP_NEQ_UQ);
  const __mmask8 below = _mm512_cmp_pd_mask(v, _mm512_set1_pd(255.0), _CMP_LT_OQ);
  const __m512d clamped =
      _mm512_maskz_mov_pd(keep, _mm512_mask_blend_pd(below, _mm512_set1_pd(255.0), v));
  return _mm512_maskz_cvttpd_epi32(kAll, clamped);
}

template <PixelOrder Order>
struct HsvFromRgbKernel16 {
  static constexpr size_t kLanes = 16;
  static constexpr size_t kInBytes = 3;
  static constexpr size_t kOutBytes = 3;
  // As in HsvFromRgbKernel.
  static constexpr bool kDeferExact = true;

  RX_TARGET_AVX512 HsvFromRgbKernel16()
      : sixths_(_mm512_set1_ps(42.5f * 65536.0f)),
        blueBase_(_mm512_set1_ps(170.0f * 65536.0f + kHueBound)),
        greenBase_(_mm512_set1_ps(85.0f * 65536.0f + kHueBound)),
        redBase_(_mm512_set1_ps(float(kHueBound))),
        negativeRedBase_(_mm512_set1_ps(255.0f * 65536.0f + kHueBound)) {}

  RX_TARGET_AVX512 RX_KERNEL_INLINE unsigned Block(const uint8_t* src, uint8_t* dst) const {
    const wide16::Pixels16 px = wide16::Load3<Order>(src);
    const __m512i r = px.c[0], g = px.c[1], b = px.c[2];
    const __m512i max = Max16(Max16(r, g), b);
    const __m512i min = Min16(Min16(r, g), b);
    const __m512i d = _mm512_sub_epi32(max, min);
    const __mmask16 red = _mm512_cmpeq_epi32_mask(r, max);
    const __mmask16 green = _mm512_mask_cmpeq_epi32_mask(static_cast<__mmask16>(~red), g, max);
    __m512i num = _mm512_mask_sub_epi32(_mm512_sub_epi32(r, g), green, b, r);
    num = _mm512_mask_sub_epi32(num, red, g, b);
    const __m512i zero = _mm512_setzero_si512();
    const __mmask16 negative = _mm512_mask_cmplt_epi32_mask(red, num, zero);
    // Base in units, the bound added (FromRaisedUnits): 0 (255 when the red
    // case's hue is negative), 85, 170.
    __m512 base = _mm512_mask_mov_ps(blueBase_, green, greenBase_);
    base = _mm512_mask_mov_ps(base, red, redBase_);
    base = _mm512_mask_mov_ps(base, negative, negativeRedBase_);
    // A grey (d = 0) is the red case with num = 0, so its quotient is 0 and its
    // hue the base 0.
    const __m512 q =
        _mm512_div_ps(wide16::ToFloat(num), wide16::ToFloat(Max16(d, _mm512_set1_epi32(1))));
    wide16::Bytes16 hue = wide16::FromRaisedUnits(_mm512_fmadd_ps(q, sixths_, base), kHueBound);
    // Two equal bytes other than the max make the quotient an exact 0, so the
    // hue is the base exactly.
    hue.undecided = _mm512_mask_cmpneq_epi32_mask(hue.undecided, num, zero);
    const wide16::Bytes16 out[3] = {
        hue, {wide16::LookupBytes(hsv_.bytes, PairIndex(max, min)), 0}, {max, 0}};
    return wide16::Store3<Order>(out, dst);
  }

  // The undecided pixels by index, eight at a time in doubles.
  RX_TARGET_AVX512 void ExactBatch(const uint8_t* src, uint8_t* dst, const size_t* pixels,
                                   size_t count) const {
    const double* unit = color::DecodeTableOf(Model::kRGB, 0).data();
    for (size_t i = 0; i < count; i += 8) {
      const size_t lanes = std::min<size_t>(8, count - i);
      alignas(32) int32_t bytes[3][8];
      uint8_t rgb[8][3];
      for (size_t k = 0; k < 8; ++k) {
        // Short batches repeat their last pixel in the spare lanes.
        const size_t p = pixels[i + std::min(k, lanes - 1)];
        LoadComponents<3, Order>(src + 3 * p, rgb[k], std::make_index_sequence<3>());
        for (int c = 0; c < 3; ++c) bytes[c][k] = rgb[k][c];
      }
      __m512d decoded[3];
      for (int c = 0; c < 3; ++c) {
        decoded[c] = _mm512_mask_i32gather_pd(
            _mm512_setzero_pd(), 0xFF,
            _mm256_load_si256(reinterpret_cast<const __m256i*>(bytes[c])), unit, 8);
      }
      alignas(32) int32_t hue[8];
      _mm256_store_si256(reinterpret_cast<__m256i*>(hue),
                         ExactHueBytes8(decoded[0], decoded[1], decoded[2]));
      StoreHsvPixels<Order>(hsv_, rgb, hue, pixels + i, lanes, dst);
    }
  }

  RX_TARGET_AVX512 void Exact(const uint8_t* src, uint8_t* dst) const {
    ExactHsvPixel<Order>(hsv_, src, dst);
  }

 private:
  __m512 sixths_;
  __m512 blueBase_;
  __m512 greenBase_;
  __m512 redBase_;
  __m512 negativeRedBase_;
  const HsvSaturations& hsv_ = HsvSaturationTable();
};

template <PixelOrder Order>
struct HsvToRgbKernel16 {
  static constexpr size_t kLanes = 16;
  static constexpr size_t kInBytes = 3;
  static constexpr size_t kOutBytes = 3;

  RX_TARGET_AVX512 HsvToRgbKernel16()
      : roles_(_mm512_setr_epi32(HsvRolesOf(0), HsvRolesOf(1), HsvRolesOf(2), HsvRolesOf(3),
                                 HsvRolesOf(4), HsvRolesOf(5), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)),
        sixOver255_(_mm512_set1_ps(kSixOver255)),
        oneOver255_(_mm512_set1_ps(1.0f / 255.0f)),
        one_(_mm512_set1_ps(1.0f)),
        unitsPerByte_(_mm512_set1_ps(65536.0f)),
        bound_(_mm512_set1_ps(float(kToRgbBound))) {}

  RX_TARGET_AVX512 RX_KERNEL_INLINE unsigned Block(const uint8_t* src, uint8_t* dst) const {
    const wide16::Pixels16 px = wide16::Load3<Order>(src);
    const __m512i h = px.c[0], s = px.c[1], v = px.c[2];
    // The sextant and its fraction exactly as the AVX2 span has them (see
    // FloatSextantsAgree), its roles by lane.
    const __m512 x = _mm512_mul_ps(wide16::ToFloat(h), sixOver255_);
    const __m512 whole =
        _mm512_maskz_roundscale_ps(wide16::kAllLanes, x, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    const __m512 f = _mm512_sub_ps(x, whole);
    __m512i sextant = wide16::TruncateToInt(whole);
    sextant = _mm512_mask_mov_epi32(sextant, _mm512_cmpeq_epi32_mask(sextant, _mm512_set1_epi32(6)),
                                    _mm512_setzero_si512());
    const __m512i roles = wide16::PermuteDwords(sextant, roles_);
    const __mmask16 odd = _mm512_test_epi32_mask(sextant, _mm512_set1_epi32(1));
    const __m512 weight = _mm512_mask_mov_ps(_mm512_sub_ps(one_, f), odd, f);
    const __m512i low = wide16::LookupBytes(lows_.bytes, PairIndex(s, v));
    // q or t = (1 − S × weight) V, in units, the bound added.
    const __m512 factor =
        _mm512_fnmadd_ps(_mm512_mul_ps(wide16::ToFloat(s), oneOver255_), weight, one_);
    wide16::Bytes16 third = wide16::FromRaisedUnits(
        _mm512_fmadd_ps(_mm512_mul_ps(wide16::ToFloat(v), unitsPerByte_), factor, bound_),
        kToRgbBound);
    // With S = 0 the value is V itself, and with V = 0 it is 0.
    const __m512i zero = _mm512_setzero_si512();
    const __mmask16 isV = _mm512_cmpeq_epi32_mask(s, zero) | _mm512_cmpeq_epi32_mask(v, zero);
    third.byte = _mm512_mask_mov_epi32(third.byte, isV, v);
    third.undecided = static_cast<__mmask16>(third.undecided & ~isV);
    wide16::Bytes16 out[3];
#pragma GCC unroll 3
    for (int c = 0; c < 3; ++c) {
      const __mmask16 isLow = _mm512_test_epi32_mask(roles, _mm512_set1_epi32(1 << (2 * c)));
      const __mmask16 isThird = _mm512_test_epi32_mask(roles, _mm512_set1_epi32(2 << (2 * c)));
      out[c] = {_mm512_mask_mov_epi32(_mm512_mask_mov_epi32(v, isLow, low), isThird, third.byte),
                static_cast<__mmask16>(isThird & third.undecided)};
    }
    return wide16::Store3<Order>(out, dst);
  }

  RX_TARGET_AVX512 void Exact(const uint8_t* src, uint8_t* dst) const {
    ConvertStoredPixel<kHsvId, kRgbId, Order>(src, dst);
  }

 private:
  __m512i roles_;
  __m512 sixOver255_;
  __m512 oneOver255_;
  __m512 one_;
  __m512 unitsPerByte_;
  __m512 bound_;
  const HsvLows& lows_ = HsvLowTable();
};

}  // namespace

SpanFn HueSpan(uint32_t fromId, uint32_t toId, PixelOrder order) {
  if (fromId == kRgbId && toId == kHsvId) return wide::SpanByOrder<HsvFromRgbKernel>(order);
  if (fromId == kHsvId && toId == kRgbId) return wide::SpanByOrder<HsvToRgbKernel>(order);
  return nullptr;
}

SpanFn HueSpanAvx512(uint32_t fromId, uint32_t toId, PixelOrder order) {
  if (fromId == kRgbId && toId == kHsvId) return wide::SpanByOrder<HsvFromRgbKernel16>(order);
  if (fromId == kHsvId && toId == kRgbId) return wide::SpanByOrder<HsvToRgbKernel16>(order);
  return nullptr;
}

}  // namespace rx::kernels

#endif  // RX_SIMD_X86
