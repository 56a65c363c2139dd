// 64 B, G, R pixels (192 bytes in three 64-byte vectors) split into a vector per
// channel and put back, with AVX-512 VBMI byte permutes: two per vector each
// way. For the vector rows of the adjustments; only where simd::VbmiAt(level).
#pragma once

#include <cstdint>

#include "simd/dispatch.h"

#if RX_SIMD_X86
#include <immintrin.h>

namespace rx::adjust::vbmi {

struct PlaneIndices {
  // Channel c of pixel j is byte 3j + c of the 192: from the first two vectors
  // below 128, else from the third by the same index modulo 64.
  alignas(64) uint8_t split[3][64];
  // Byte j of result vector t is channel (64t + j) mod 3 of pixel (64t + j) / 3:
  // blue and green (the latter 64 on) by the first permute, red by the second.
  alignas(64) uint8_t join[3][64];
};

constexpr PlaneIndices MakePlaneIndices() {
  PlaneIndices p{};
  for (int j = 0; j < 64; ++j) {
    for (int c = 0; c < 3; ++c) p.split[c][j] = static_cast<uint8_t>((3 * j + c) % 128);
    for (int t = 0; t < 3; ++t) {
      const int at = 64 * t + j;
      p.join[t][j] = static_cast<uint8_t>(at / 3 + (at % 3 == 1 ? 64 : 0));
    }
  }
  return p;
}

inline constexpr PlaneIndices kPlaneIndices = MakePlaneIndices();

// The pixels whose channel c comes from the third vector.
constexpr __mmask64 FromThirdVector(int c) {
  __mmask64 m = 0;
  for (int j = 0; j < 64; ++j)
    if (3 * j + c >= 128) m |= __mmask64{1} << j;
  return m;
}

// The bytes of result vector t that hold red.
constexpr __mmask64 RedBytes(int t) {
  __mmask64 m = 0;
  for (int j = 0; j < 64; ++j)
    if ((64 * t + j) % 3 == 2) m |= __mmask64{1} << j;
  return m;
}

inline constexpr __mmask64 kFromThirdVector[3] = {FromThirdVector(0), FromThirdVector(1),
                                                  FromThirdVector(2)};
inline constexpr __mmask64 kRedBytes[3] = {RedBytes(0), RedBytes(1), RedBytes(2)};

struct Planes {
  __m512i blue, green, red;
};

RX_TARGET_AVX512VBMI RX_KERNEL_INLINE __m512i Split(__m512i v0, __m512i v1, __m512i v2, int c) {
  const __m512i i = _mm512_load_si512(kPlaneIndices.split[c]);
  return _mm512_mask_permutexvar_epi8(_mm512_permutex2var_epi8(v0, i, v1), kFromThirdVector[c],
                                      i, v2);
}

RX_TARGET_AVX512VBMI RX_KERNEL_INLINE Planes SplitPlanes(__m512i v0, __m512i v1, __m512i v2) {
  return Planes{Split(v0, v1, v2, 0), Split(v0, v1, v2, 1), Split(v0, v1, v2, 2)};
}

RX_TARGET_AVX512VBMI RX_KERNEL_INLINE __m512i Join(const Planes& p, int t) {
  const __m512i i = _mm512_load_si512(kPlaneIndices.join[t]);
  return _mm512_mask_permutexvar_epi8(_mm512_permutex2var_epi8(p.blue, i, p.green),
                                      kRedBytes[t], i, p.red);
}

// The first `bytes` (up to 64) bytes of a vector.
constexpr __mmask64 FirstBytes(int64_t bytes) {
  return bytes >= 64 ? ~__mmask64{0} : bytes <= 0 ? __mmask64{0} : (__mmask64{1} << bytes) - 1;
}

}  // namespace rx::adjust::vbmi

#endif
