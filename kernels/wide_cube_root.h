// The cube root of eight floats, for the estimates of the LAB spans: a
// reciprocal cube root guessed from the bit pattern, two Newton steps on it
// (r ← r (4/3 − t/3 r³), no division), then y = t r² and one Newton step on y
// itself, which leaves about one rounding. Over every float from 0.0085 to
// 1.01 its relative error stays below 1.0e-7 (tests/convert checks all of
// them); only basic IEEE operations are used, so every processor gives the same
// bits.
#pragma once

#include "kernels/wide_lanes.h"

#if RX_SIMD_X86

namespace rx::kernels::wide {

// The relative error bound of CubeRoot over [0.0085, 1.01].
inline constexpr double kCubeRootError = 1.0e-7;

RX_TARGET_AVX2 RX_KERNEL_INLINE __m256 CubeRoot(__m256 t) {
  // bits(t^(-1/3)) ≈ 0x54a21d2a − bits(t) / 3; the division needs no precision.
  const __m256 third = _mm256_set1_ps(1.0f / 3.0f);
  const __m256i bits = _mm256_castps_si256(t);
  __m256 r = _mm256_castsi256_ps(_mm256_sub_epi32(
      _mm256_set1_epi32(0x54a21d2a), _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(bits), third))));
  const __m256 tThird = _mm256_mul_ps(t, third);
  for (int step = 0; step < 2; ++step) {
    const __m256 r3 = _mm256_mul_ps(_mm256_mul_ps(r, r), r);
    r = _mm256_mul_ps(r, _mm256_sub_ps(_mm256_set1_ps(4.0f / 3.0f), _mm256_mul_ps(tThird, r3)));
  }
  const __m256 r2 = _mm256_mul_ps(r, r);
  const __m256 y = _mm256_mul_ps(t, r2);
  const __m256 y3 = _mm256_mul_ps(_mm256_mul_ps(y, y), y);
  return _mm256_sub_ps(y, _mm256_mul_ps(_mm256_sub_ps(y3, t), _mm256_mul_ps(r2, third)));
}

}  // namespace rx::kernels::wide

#endif  // RX_SIMD_X86
