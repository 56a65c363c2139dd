// Fast spans between RGB and the ink models, which are byte arithmetic only:
// CMY is the complement of each byte; CMYK takes the smallest complement as
// black; back from CMYK each ink plus black is limited to 255 (full ink).
// Exact in every lane, so no pixel is ever handed to the plain step.
#include "kernels/fast_span_kernels.h"
#include "kernels/wide_lanes.h"

#if RX_SIMD_X86

#include "kernels/color_spaces.h"

namespace rx::kernels {

namespace {

// A run at least this long is written with streaming stores, which do not read
// the target's lines into the cache before overwriting them: a third less
// memory traffic. A result this large does not stay in the cache anyway.
constexpr size_t kStreamingMinimumBytes = size_t{8} << 20;

// RGB to CMY and back: every byte complemented in place in the pixel, which is
// the same in both layouts (component k sits at the same byte of source and
// result).
RX_TARGET_AVX2 void ComplementSpan(const uint8_t* src, uint8_t* dst, size_t pixels) {
  const size_t bytes = pixels * 3;
  const __m256i ones = _mm256_set1_epi8(-1);
  size_t i = 0;
  if (bytes >= kStreamingMinimumBytes) {
    // Streaming stores need aligned targets: the bytes before the first
    // 32-byte boundary go one by one.
    for (; (reinterpret_cast<uintptr_t>(dst + i) & 31) != 0; ++i)
      dst[i] = static_cast<uint8_t>(255 - src[i]);
    for (; i + 32 <= bytes; i += 32) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
      _mm256_stream_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_xor_si256(v, ones));
    }
    _mm_sfence();
  }
  for (; i + 32 <= bytes; i += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_xor_si256(v, ones));
  }
  for (; i < bytes; ++i) dst[i] = static_cast<uint8_t>(255 - src[i]);
}

// Model order C, M, Y, K from the least significant byte of a lane; reversed
// K, Y, M, C.
template <PixelOrder Order>
RX_TARGET_AVX2 RX_KERNEL_INLINE __m256i Quad(__m256i c, __m256i m, __m256i y, __m256i k) {
  if constexpr (Order == PixelOrder::kModel) {
    return _mm256_or_si256(_mm256_or_si256(c, _mm256_slli_epi32(m, 8)),
                           _mm256_or_si256(_mm256_slli_epi32(y, 16), _mm256_slli_epi32(k, 24)));
  } else {
    return _mm256_or_si256(_mm256_or_si256(k, _mm256_slli_epi32(y, 8)),
                           _mm256_or_si256(_mm256_slli_epi32(m, 16), _mm256_slli_epi32(c, 24)));
  }
}

template <PixelOrder Order>
RX_TARGET_AVX2 RX_KERNEL_INLINE void RgbToCmykBlock(const uint8_t* src, uint8_t* dst) {
  const wide::Pixels8 px = wide::Load3<Order>(src);
  const __m256i full = _mm256_set1_epi32(255);
  const __m256i c = _mm256_sub_epi32(full, px.c[0]);
  const __m256i m = _mm256_sub_epi32(full, px.c[1]);
  const __m256i y = _mm256_sub_epi32(full, px.c[2]);
  const __m256i k = _mm256_min_epi32(_mm256_min_epi32(c, m), y);
  const __m256i quad = Quad<Order>(_mm256_sub_epi32(c, k), _mm256_sub_epi32(m, k),
                                   _mm256_sub_epi32(y, k), k);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), quad);
}

template <PixelOrder Order>
RX_TARGET_AVX2 void RgbToCmykSpan(const uint8_t* src, uint8_t* dst, size_t pixels) {
  size_t p = 0;
  for (; p + 8 <= pixels; p += 8) RgbToCmykBlock<Order>(src + 3 * p, dst + 4 * p);
  if (p == pixels) return;
  alignas(32) uint8_t in[24] = {};
  alignas(32) uint8_t out[32];
  std::memcpy(in, src + 3 * p, (pixels - p) * 3);
  RgbToCmykBlock<Order>(in, out);
  std::memcpy(dst + 4 * p, out, (pixels - p) * 4);
}

// Per 128-bit half (four pixels): the black byte of each pixel in all four of
// its bytes, and the three result bytes of each pixel, packed.
template <PixelOrder Order>
struct CmykShuffles {
  alignas(16) int8_t black[16];
  alignas(16) int8_t rgb[16];
};

template <PixelOrder Order>
constexpr CmykShuffles<Order> MakeCmykShuffles() {
  CmykShuffles<Order> s{};
  // Model order C, M, Y, K: black at byte 3, R, G, B from bytes 0, 1, 2.
  // Reversed K, Y, M, C: black at byte 0, B, G, R from bytes 1, 2, 3.
  const int blackAt = Order == PixelOrder::kModel ? 3 : 0;
  const int firstInk = Order == PixelOrder::kModel ? 0 : 1;
  for (int i = 0; i < 16; ++i) {
    s.black[i] = static_cast<int8_t>(i / 4 * 4 + blackAt);
    s.rgb[i] = static_cast<int8_t>(i < 12 ? i / 3 * 4 + firstInk + i % 3 : -128);
  }
  return s;
}

template <PixelOrder Order>
inline constexpr CmykShuffles<Order> kCmykShuffles = MakeCmykShuffles<Order>();

// Eight CMYK pixels to 24 bytes of RGB: the saturating byte sum ink + black,
// complemented.
template <PixelOrder Order>
RX_TARGET_AVX2 RX_KERNEL_INLINE void CmykToRgbBlock(const uint8_t* src, uint8_t* out) {
  const CmykShuffles<Order>& s = kCmykShuffles<Order>;
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src));
  const __m256i black = _mm256_shuffle_epi8(
      v, _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(s.black))));
  const __m256i rgb = _mm256_xor_si256(_mm256_adds_epu8(v, black), _mm256_set1_epi8(-1));
  wide::Store24(_mm256_shuffle_epi8(rgb, _mm256_broadcastsi128_si256(_mm_load_si128(
                                             reinterpret_cast<const __m128i*>(s.rgb)))),
                out);
}

template <PixelOrder Order>
RX_TARGET_AVX2 void CmykToRgbSpan(const uint8_t* src, uint8_t* dst, size_t pixels) {
  size_t p = 0;
  for (; p + 8 <= pixels; p += 8) CmykToRgbBlock<Order>(src + 4 * p, dst + 3 * p);
  if (p == pixels) return;
  alignas(32) uint8_t in[32] = {};
  alignas(32) uint8_t out[24];
  std::memcpy(in, src + 4 * p, (pixels - p) * 4);
  CmykToRgbBlock<Order>(in, out);
  std::memcpy(dst + 3 * p, out, (pixels - p) * 3);
}

}  // namespace

SpanFn InkSpan(uint32_t fromId, uint32_t toId, PixelOrder order) {
  const bool model = order == PixelOrder::kModel;
  if ((fromId == kRgbId && toId == kCmyId) || (fromId == kCmyId && toId == kRgbId)) {
    return &ComplementSpan;
  }
  if (fromId == kRgbId && toId == kCmykId) {
    return model ? &RgbToCmykSpan<PixelOrder::kModel> : &RgbToCmykSpan<PixelOrder::kReversed>;
  }
  if (fromId == kCmykId && toId == kRgbId) {
    return model ? &CmykToRgbSpan<PixelOrder::kModel> : &CmykToRgbSpan<PixelOrder::kReversed>;
  }
  return nullptr;
}

}  // namespace rx::kernels

#endif  // RX_SIMD_X86
