// Every build of the pixel loops in this one file. The loops are written once as
// always-inline helpers private to the file and compiled into each level's entry
// point, which carries that level's target. The file itself is compiled for the
// baseline: were it compiled with -mavx2 instead, the out-of-line copies of inline
// functions and templates it shares with other files (the standard library's,
// ours) would be emitted with AVX2 code as weak symbols, and the linker could
// hand them to baseline callers. The other kernel files of the filter follow the
// same form.
#include "filter/interleaved_pixels.h"

#include <algorithm>
#include <cstring>

#include "simd/dispatch.h"

#if RX_SIMD_X86
#include <immintrin.h>
#endif

namespace rx::filter {
namespace {

RX_KERNEL_INLINE void GreyLoop(const uint8_t* __restrict pixels, int64_t width, uint32_t greyMode,
                               uint16_t* __restrict grey) {
  if (greyMode == 1) {
    for (int64_t x = 0; x < width; ++x) {
      const uint8_t* p = pixels + 3 * x;
      grey[x] = static_cast<uint16_t>((3 * p[0] + 15 * p[1] + 8 * p[2]) / 26);
    }
  } else {
    for (int64_t x = 0; x < width; ++x) {
      const uint8_t* p = pixels + 3 * x;
      grey[x] = static_cast<uint16_t>((p[0] + p[1] + p[2]) / 3);
    }
  }
}

// Pixels spread per pass over the stack buffer of the baseline move.
constexpr int64_t kSpreadChunk = 512;

// Each pixel's delta repeated for its three bytes. One 64-bit store per pixel
// writes four lanes; the fourth is overwritten by the next pixel.
RX_KERNEL_INLINE void SpreadDeltas(const uint16_t* deltas, int64_t count, int16_t* perByte) {
  for (int64_t x = 0; x < count; ++x) {
    const uint64_t lanes = uint64_t{deltas[x]} * 0x0001000100010001u;
    std::memcpy(perByte + 3 * x, &lanes, sizeof lanes);
  }
}

// Contiguous bytes: every channel moves by its pixel's delta, clamped. A byte
// plus a delta within ±255 lies in -255 … 510, so the sum and the clamp are
// formed in 16 bits, which the baseline's vector instructions have.
RX_KERNEL_INLINE uint8_t MovedByte(uint8_t byte, int16_t delta) {
  return static_cast<uint8_t>(
      std::clamp<int16_t>(static_cast<int16_t>(byte + delta), 0, 255));
}

RX_KERNEL_INLINE void MoveBytes(const uint8_t* source, uint8_t* output,
                                const int16_t* __restrict perByte, int64_t bytes) {
  if (source == output) {
    for (int64_t i = 0; i < bytes; ++i) output[i] = MovedByte(output[i], perByte[i]);
  } else {
    const uint8_t* __restrict in = source;
    uint8_t* __restrict out = output;
    for (int64_t i = 0; i < bytes; ++i) out[i] = MovedByte(in[i], perByte[i]);
  }
}

// One pixel at a time: the vector loop's tail.
RX_KERNEL_INLINE void MovePixelLoop(const uint8_t* source, uint8_t* output,
                                    const uint16_t* __restrict deltas, int64_t count) {
  if (source == output) {
    for (int64_t x = 0; x < count; ++x) {
      const int d = static_cast<int16_t>(deltas[x]);
      uint8_t* p = output + 3 * x;
      p[0] = static_cast<uint8_t>(std::clamp(p[0] + d, 0, 255));
      p[1] = static_cast<uint8_t>(std::clamp(p[1] + d, 0, 255));
      p[2] = static_cast<uint8_t>(std::clamp(p[2] + d, 0, 255));
    }
  } else {
    const uint8_t* __restrict in = source;
    uint8_t* __restrict out = output;
    for (int64_t x = 0; x < count; ++x) {
      const int d = static_cast<int16_t>(deltas[x]);
      out[3 * x] = static_cast<uint8_t>(std::clamp(in[3 * x] + d, 0, 255));
      out[3 * x + 1] = static_cast<uint8_t>(std::clamp(in[3 * x + 1] + d, 0, 255));
      out[3 * x + 2] = static_cast<uint8_t>(std::clamp(in[3 * x + 2] + d, 0, 255));
    }
  }
}

#if RX_SIMD_X86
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
  GreyLoop(pixels + 3 * x, width - x, Weighted ? 1 : 0, grey + x);
}

// The byte of pixel p for each output byte of a 16-pixel step, as shuffles of
// the 16 delta bytes held in both halves: bytes 0-31, then bytes 32-47.
RX_TARGET_AVX2 RX_KERNEL_INLINE __m256i SpreadLow(__m256i parts) {
  return _mm256_shuffle_epi8(parts, _mm256_setr_epi8(0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4,
                                                     5, 5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9,
                                                     10, 10));
}
RX_TARGET_AVX2 RX_KERNEL_INLINE __m128i SpreadHigh(__m128i parts) {
  return _mm_shuffle_epi8(parts,
                          _mm_setr_epi8(10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15, 15));
}
#endif

}  // namespace

void GreyRow(const uint8_t* pixels, int64_t width, uint32_t greyMode, uint16_t* grey) {
  GreyLoop(pixels, width, greyMode, grey);
}

void MovePixels(const uint8_t* source, uint8_t* output, const uint16_t* deltas, int64_t count) {
  int16_t perByte[3 * kSpreadChunk + 1];
  for (int64_t first = 0; first < count; first += kSpreadChunk) {
    const int64_t n = std::min(kSpreadChunk, count - first);
    SpreadDeltas(deltas + first, n, perByte);
    MoveBytes(source + 3 * first, output + 3 * first, perByte, 3 * n);
  }
}

#if RX_SIMD_X86
void GreyRowAvx2(const uint8_t* pixels, int64_t width, uint32_t greyMode, uint16_t* grey) {
  if (greyMode == 1)
    GreyRows16<true>(pixels, width, grey);
  else
    GreyRows16<false>(pixels, width, grey);
}

RX_TARGET_AVX2 void MovePixelsAvx2(const uint8_t* source, uint8_t* output,
                                   const uint16_t* deltas, int64_t count) {
  int64_t x = 0;
  for (; x + 16 <= count; x += 16) {
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(deltas + x));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(deltas + x + 8));
    const __m128i zero = _mm_setzero_si128();
    // Saturating packs of d and -d: min(max(d, 0), 255) and min(max(-d, 0), 255).
    const __m128i up = _mm_packus_epi16(low, high);
    const __m128i down = _mm_packus_epi16(_mm_sub_epi16(zero, low), _mm_sub_epi16(zero, high));
    const __m256i up2 = _mm256_broadcastsi128_si256(up);
    const __m256i down2 = _mm256_broadcastsi128_si256(down);
    const uint8_t* in = source + 3 * x;
    uint8_t* out = output + 3 * x;
    const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
    const __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 32));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                        _mm256_subs_epu8(_mm256_adds_epu8(first, SpreadLow(up2)), SpreadLow(down2)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32),
                     _mm_subs_epu8(_mm_adds_epu8(last, SpreadHigh(up)), SpreadHigh(down)));
  }
  MovePixelLoop(source + 3 * x, output + 3 * x, deltas + x, count - x);
}
#else
void GreyRowAvx2(const uint8_t* pixels, int64_t width, uint32_t greyMode, uint16_t* grey) {
  GreyLoop(pixels, width, greyMode, grey);
}

void MovePixelsAvx2(const uint8_t* source, uint8_t* output, const uint16_t* deltas,
                    int64_t count) {
  MovePixelLoop(source, output, deltas, count);
}
#endif

}  // namespace rx::filter
