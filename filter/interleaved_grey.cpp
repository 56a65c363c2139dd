#include "filter/interleaved_grey.h"

#include "filter/pixel_grey.h"
#include "simd/dispatch.h"

#if RX_SIMD_X86
#include <immintrin.h>
#endif

namespace rx::filter {

#if RX_SIMD_X86
namespace {

// Two unaligned 16-byte loads as the low and the high half.
RX_TARGET_AVX2 RX_KERNEL_INLINE __m256i LoadHalves(const uint8_t* low, const uint8_t* high) {
  return _mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low))),
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(high)), 1);
}

// Each half's first four pixels spread to B G R 0 (one pixel per 32-bit lane),
// their bytes weighed and each pixel's three products added.
RX_TARGET_AVX2 RX_KERNEL_INLINE __m256i PixelSums(__m256i bytes, __m256i weights) {
  const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,
                                          0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  return _mm256_madd_epi16(_mm256_maddubs_epi16(_mm256_shuffle_epi8(bytes, spread), weights),
                           _mm256_set1_epi16(1));
}

// Weighted: sum ≤ 6630 and floor(sum × 10083 / 2^18) = floor(sum / 26) for every
// sum below 18724 (26 × 10083 = 2^18 + 14). Mean: sum ≤ 765 and
// floor(sum × 21846 / 2^16) = floor(sum / 3) below 32768 (3 × 21846 = 2^16 + 2).
template <bool Weighted>
RX_TARGET_AVX2 void GreyRows16(const uint8_t* pixels, int64_t width, uint16_t* grey) {
  const __m256i weights = _mm256_set1_epi32(Weighted ? 0x00080F03 : 0x00010101);
  const __m256i reciprocal = _mm256_set1_epi16(static_cast<int16_t>(Weighted ? 10083 : 21846));
  int64_t x = 0;
  // The last load of a step ends 52 bytes after its first pixel, inside the
  // 54 bytes of 18 pixels: nothing past the row is read.
  for (; x + 18 <= width; x += 16) {
    const uint8_t* p = pixels + 3 * x;
    // Pixels 0-3 and 8-11 in one register, 4-7 and 12-15 in the other, so the
    // pack puts all sixteen in order.
    const __m256i a = PixelSums(LoadHalves(p, p + 24), weights);
    const __m256i b = PixelSums(LoadHalves(p + 12, p + 36), weights);
    __m256i q = _mm256_mulhi_epu16(_mm256_packus_epi32(a, b), reciprocal);
    if constexpr (Weighted) q = _mm256_srli_epi16(q, 2);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(grey + x), q);
  }
  GreyRow(pixels + 3 * x, width - x, Weighted ? 1 : 0, grey + x);
}

}  // namespace

void GreyRowAvx2(const uint8_t* pixels, int64_t width, uint32_t greyMode, uint16_t* grey) {
  if (greyMode == 1)
    GreyRows16<true>(pixels, width, grey);
  else
    GreyRows16<false>(pixels, width, grey);
}
#else
void GreyRowAvx2(const uint8_t* pixels, int64_t width, uint32_t greyMode, uint16_t* grey) {
  GreyRow(pixels, width, greyMode, grey);
}
#endif

}  // namespace rx::filter
