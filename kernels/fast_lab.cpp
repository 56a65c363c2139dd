// Fast spans between RGB and LAB.
//
// RGB to LAB, in floats: the three companding arguments (luma, and the X and Z
// rows divided by their white points) are affine in the bytes; their cube roots
// come from CubeRoot (relative error below 1.0e-7), or the linear segment below
// the threshold; L, a and b are then affine in the roots. Bounds, in units of
// 2^-16 of a byte step, from the roots' error times the weight of each root in
// the byte (about 1.9e7, 3.6e7 and 1.9e7 units for L, a and b), the arguments'
// own rounding and the final products and sums. A pixel whose argument lies
// near the threshold, where the plain formula might take the other segment, is
// left undecided; greys come from a table of the 256 greys, since black and
// white sit exactly on a step of L.
//
// LAB to RGB, in doubles, four lanes at a time: fy, the shifts of a and b are
// affine in the bytes, the cubes are products; each differs from the plain
// value by a few units in the last place of a double, so the bound is a couple
// of units of 2^-16 of a step and only values within that of a step (rare) go
// to the plain step.
#include "kernels/fast_span_kernels.h"
#include "kernels/wide_lanes.h"

#if RX_SIMD_X86

#include <array>

#include "color/conversions.h"
#include "kernels/color_spaces.h"
#include "kernels/grey_results.h"
#include "kernels/pixel_step.h"
#include "kernels/span_by_order.h"
#include "kernels/wide_cube_root.h"

namespace rx::kernels {

namespace {

using color::Model;

constexpr double kUnits = wide::kUnitsPerByte;

// ---- RGB to LAB --------------------------------------------------------------------

// Weights of R, G, B bytes in the three arguments (the kernel's rows over 255,
// and over the white point for X and Z).
constexpr float kLumaR = static_cast<float>(0.299 / 255.0);
constexpr float kLumaG = static_cast<float>(0.587 / 255.0);
constexpr float kLumaB = static_cast<float>(0.114 / 255.0);
constexpr float kXR = static_cast<float>(0.607 / 255.0 / 0.981);
constexpr float kXG = static_cast<float>(0.174 / 255.0 / 0.981);
constexpr float kXB = static_cast<float>(0.2 / 255.0 / 0.981);
constexpr float kZG = static_cast<float>(0.066 / 255.0 / 0.182);
constexpr float kZB = static_cast<float>(0.116 / 255.0 / 0.182);

// Results in units: L = 116 fY − 16 (or 903.3 Y below the threshold), over 100;
// a = ((fX − fY) 500 + offset) / span; b = ((fY − fZ) 200 + offset) / span / 1.389.
constexpr double kLScale = 255.0 / 100.0 * kUnits;
constexpr double kAScale = 500.0 / color::kLabASpan * 255.0 * kUnits;
constexpr double kAOffset = color::kLabAOffset / color::kLabASpan * 255.0 * kUnits;
constexpr double kBScale = 200.0 / color::kLabBSpan * 255.0 / 1.389 * kUnits;
constexpr double kBOffset = color::kLabBOffset / color::kLabBSpan * 255.0 / 1.389 * kUnits;

// Error of a root: the cube root's bound, a third of the argument's (three
// roundings of 2^-24) and the linear segment's few roundings, all relative and
// below 1.0e-7 + 2e-7 for roots up to 1.01. The differences fX − fY and fY − fZ
// add one more rounding. Results reach 2^24 units in magnitude, where a float's
// rounding is 1 unit; each of their three operations counts one.
constexpr double kRootError = wide::kCubeRootError + 2.0e-7;
constexpr int32_t kLBound = wide::BoundUnits((116.0 * kLScale * kRootError + 4.0) / kUnits);
constexpr int32_t kABound =
    wide::BoundUnits((kAScale * (2.0 * kRootError + 1.2e-7) + 4.0) / kUnits);
constexpr int32_t kBBound =
    wide::BoundUnits((kBScale * (2.0 * kRootError + 1.2e-7) + 4.0) / kUnits);

// Arguments this close to the threshold may fall on the other side of it in the
// plain evaluation (their own error is below 1e-9 there).
constexpr float kThresholdMargin = 1.0e-6f;

RX_TARGET_AVX2 RX_KERNEL_INLINE __m256 Affine3(__m256 r, __m256 g, __m256 b, float wr, float wg, float wb) {
  return _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(wr), r),
                                     _mm256_mul_ps(_mm256_set1_ps(wg), g)),
                       _mm256_mul_ps(_mm256_set1_ps(wb), b));
}

// LabF: the cube root above the threshold, 7.787 t + 16/116 below; `near`
// collects the lanes too close to the threshold to tell.
RX_TARGET_AVX2 RX_KERNEL_INLINE __m256 Companding(__m256 t, __m256& near) {
  const __m256 epsilon = _mm256_set1_ps(static_cast<float>(color::kLabEpsilon));
  const __m256 distance =
      _mm256_andnot_ps(_mm256_set1_ps(-0.0f), _mm256_sub_ps(t, epsilon));
  near = _mm256_or_ps(near, _mm256_cmp_ps(distance, _mm256_set1_ps(kThresholdMargin), _CMP_LT_OQ));
  const __m256 linear = _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(7.787f), t),
                                      _mm256_set1_ps(static_cast<float>(0.13793103448275862)));
  return _mm256_blendv_ps(linear, wide::CubeRoot(t), _mm256_cmp_ps(t, epsilon, _CMP_GT_OQ));
}

template <PixelOrder Order>
struct RgbToLabKernel {
  static constexpr size_t kInBytes = 3;
  static constexpr size_t kOutBytes = 3;
  static constexpr bool kDeferExact = false;

  RX_TARGET_AVX2 RX_KERNEL_INLINE unsigned Block(const uint8_t* src, uint8_t* dst) const {
    const wide::Pixels8 px = wide::Load3<Order>(src);
    const __m256 r = _mm256_cvtepi32_ps(px.c[0]);
    const __m256 g = _mm256_cvtepi32_ps(px.c[1]);
    const __m256 b = _mm256_cvtepi32_ps(px.c[2]);
    const __m256 luma = Affine3(r, g, b, kLumaR, kLumaG, kLumaB);
    const __m256 xArg = Affine3(r, g, b, kXR, kXG, kXB);
    const __m256 zArg = _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(kZG), g),
                                      _mm256_mul_ps(_mm256_set1_ps(kZB), b));
    __m256 near = _mm256_setzero_ps();
    const __m256 fy = Companding(luma, near);
    const __m256 fx = Companding(xArg, near);
    const __m256 fz = Companding(zArg, near);

    const __m256 above =
        _mm256_sub_ps(_mm256_mul_ps(fy, _mm256_set1_ps(static_cast<float>(116.0 * kLScale))),
                      _mm256_set1_ps(static_cast<float>(16.0 * kLScale)));
    const __m256 below = _mm256_mul_ps(luma, _mm256_set1_ps(static_cast<float>(903.3 * kLScale)));
    const __m256 l = _mm256_blendv_ps(
        below, above,
        _mm256_cmp_ps(luma, _mm256_set1_ps(static_cast<float>(color::kLabEpsilon)), _CMP_GT_OQ));
    const __m256 a = _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(fx, fy), _mm256_set1_ps(float(kAScale))),
                                   _mm256_set1_ps(float(kAOffset)));
    const __m256 bb = _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(fy, fz), _mm256_set1_ps(float(kBScale))),
                                    _mm256_set1_ps(float(kBOffset)));
    wide::Bytes8 out[3] = {wide::FromUnits(l, kLBound), wide::FromUnits(a, kABound),
                           wide::FromUnits(bb, kBBound)};
    // Arguments at the threshold go to the exact step; greys (black and white
    // lie exactly on a step of L) to their table.
    out[0].undecided = _mm256_or_si256(out[0].undecided, _mm256_castps_si256(near));
    wide::TakeGreys(px, greys_, out);
    return wide::Store3<Order>(out, dst);
  }

  RX_TARGET_AVX2 void Exact(const uint8_t* src, uint8_t* dst) const {
    ConvertStoredPixel<kRgbId, kLabId, Order>(src, dst);
  }

 private:
  const uint32_t* greys_ = GreyResults<kRgbId, kLabId>().data();
};

// ---- LAB to RGB --------------------------------------------------------------------

// Results in units, from X, Y, Z: the inverse matrix times 255 × 2^16.
constexpr double kRgbUnits = 255.0 * kUnits;

// Relative error of each double term against the plain one: under 1e-14 (a
// handful of roundings of 2^-53, the affine forms of the byte terms, cubes by
// plain products against correctly rounded ones). Results reach about 2^27
// units, so 1e-14 of the terms is far below one unit; the bound counts the
// truncation and the conversion.
constexpr int32_t kRgbBound = 4;

template <PixelOrder Order>
struct LabToRgbKernel {
  static constexpr size_t kInBytes = 3;
  static constexpr size_t kOutBytes = 3;
  static constexpr bool kDeferExact = false;

  // Four lanes: the three results in units, truncated.
  RX_TARGET_AVX2 RX_KERNEL_INLINE void Half(__m128i lByte, __m128i aByte, __m128i bByte, __m128i (&out)[3]) const {
    const __m256d fy = _mm256_add_pd(_mm256_mul_pd(_mm256_cvtepi32_pd(lByte), _mm256_set1_pd(kFyScale)),
                                     _mm256_set1_pd(kFyOffset));
    const __m256d shiftA =
        _mm256_sub_pd(_mm256_mul_pd(_mm256_cvtepi32_pd(aByte), _mm256_set1_pd(kShiftAScale)),
                      _mm256_set1_pd(kShiftAOffset));
    const __m256d shiftB =
        _mm256_sub_pd(_mm256_mul_pd(_mm256_cvtepi32_pd(bByte), _mm256_set1_pd(kShiftBScale)),
                      _mm256_set1_pd(kShiftBOffset));
    const __m256d fx = _mm256_add_pd(shiftA, fy);
    const __m256d fz = _mm256_sub_pd(fy, shiftB);
    const __m256d x = _mm256_mul_pd(_mm256_mul_pd(_mm256_mul_pd(fx, fx), fx), _mm256_set1_pd(0.981));
    const __m256d y = _mm256_mul_pd(_mm256_mul_pd(fy, fy), fy);
    const __m256d z = _mm256_mul_pd(_mm256_mul_pd(_mm256_mul_pd(fz, fz), fz), _mm256_set1_pd(0.182));
    out[0] = Row(x, y, z, 1.7467, -0.2014, -2.8135);
    out[1] = Row(x, y, z, -1.0002, 2.0305, -0.271);
    out[2] = Row(x, y, z, 0.5691, -1.1553, 8.7749);
  }

  // One output in units, truncated: the matrix row with weights wx, wy, wz,
  // limited as FromUnitsLimited limits.
  RX_TARGET_AVX2 RX_KERNEL_INLINE static __m128i Row(__m256d x, __m256d y, __m256d z, double wx, double wy,
                                    double wz) {
    const __m256d v = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(x, _mm256_set1_pd(wx * kRgbUnits)),
                                                  _mm256_mul_pd(y, _mm256_set1_pd(wy * kRgbUnits))),
                                    _mm256_mul_pd(z, _mm256_set1_pd(wz * kRgbUnits)));
    return _mm256_cvttpd_epi32(
        _mm256_min_pd(_mm256_max_pd(v, _mm256_set1_pd(wide::kLowestUnits)),
                      _mm256_set1_pd(wide::kHighestUnits)));
  }

  RX_TARGET_AVX2 RX_KERNEL_INLINE unsigned Block(const uint8_t* src, uint8_t* dst) const {
    const wide::Pixels8 px = wide::Load3<Order>(src);
    __m128i low[3], high[3];
    Half(_mm256_castsi256_si128(px.c[0]), _mm256_castsi256_si128(px.c[1]),
         _mm256_castsi256_si128(px.c[2]), low);
    Half(_mm256_extracti128_si256(px.c[0], 1), _mm256_extracti128_si256(px.c[1], 1),
         _mm256_extracti128_si256(px.c[2], 1), high);
    wide::Bytes8 out[3];
    for (int c = 0; c < 3; ++c) {
      out[c] = wide::FromTruncatedUnits(_mm256_set_m128i(high[c], low[c]), kRgbBound);
    }
    return wide::Store3<Order>(out, dst);
  }

  RX_TARGET_AVX2 void Exact(const uint8_t* src, uint8_t* dst) const {
    ConvertStoredPixel<kLabId, kRgbId, Order>(src, dst);
  }

 private:
  // fy = c ((L/255 × 100 + 16) / 25), c the cube root of 0.01; the shifts
  // (a/255 × span − offset) / 500 and (b/255 × span − offset) / 200.
  static constexpr double kShiftAScale = color::kLabASpan / 255.0 / 500.0;
  static constexpr double kShiftAOffset = color::kLabAOffset / 500.0;
  static constexpr double kShiftBScale = color::kLabBSpan / 255.0 * 1.389 / 200.0;
  static constexpr double kShiftBOffset = color::kLabBOffset / 200.0;
  static constexpr double kFyScale = color::kCubeRootOfHundredth * (100.0 / 255.0 / 25.0);
  static constexpr double kFyOffset = color::kCubeRootOfHundredth * (16.0 / 25.0);
};

}  // namespace

SpanFn LabSpan(uint32_t fromId, uint32_t toId, PixelOrder order) {
  if (fromId == kRgbId && toId == kLabId) return wide::SpanByOrder<RgbToLabKernel>(order);
  if (fromId == kLabId && toId == kRgbId) return wide::SpanByOrder<LabToRgbKernel>(order);
  return nullptr;
}

}  // namespace rx::kernels

#endif  // RX_SIMD_X86
