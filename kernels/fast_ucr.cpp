// Fast spans between RGB and CMYK with black generation and under-colour
// removal (id 10). Each byte of black generation depends on two source bytes
// only: an ink complement on its own channel's byte and on the largest byte
// (whose complement is the smallest ink, the one that sets black and the
// removal), black on the largest byte alone; back to RGB each channel depends
// on its complement and on black. So every result byte is a lookup in a table
// of 256 × 256 bytes made once with the plain step: exact, nothing to decide.
#include "kernels/fast_span_kernels.h"
#include "kernels/wide_lanes.h"

#if RX_SIMD_X86

#include <cstring>

#include "color/conversions.h"
#include "kernels/color_spaces.h"
#include "kernels/pixel_step.h"

namespace rx::kernels {

namespace {

// Fills `table` the first time only; later callers wait for the first.
template <typename Table, typename Fill>
const Table& Built(Table& table, Fill fill) {
  static const bool built = (fill(table), true);
  (void)built;
  return table;
}

// By channel byte × 256 + largest byte (channel ≤ largest): the complement of
// that channel's ink; by largest byte: the complement of black.
struct UcrTables {
  uint8_t ink[65536];
  int32_t black[256];
};

const UcrTables& UcrTable() {
  static UcrTables tables;
  return Built(tables, [](UcrTables& t) {
    for (int max = 0; max < 256; ++max) {
      for (int x = 0; x <= max; ++x) {
        // Red x and the other two at the max: the largest byte is `max`.
        const uint8_t rgb[3] = {uint8_t(x), uint8_t(max), uint8_t(max)};
        const uint32_t word = color::RGBtoCMYKUcr(rgb);
        t.ink[x * 256 + max] = static_cast<uint8_t>(word);
        t.black[max] = static_cast<int32_t>(word >> 24);
      }
    }
  });
}

// By stored complement byte × 256 + stored black complement: the RGB byte.
struct UcrInverse {
  uint8_t rgb[65536];
};

const UcrInverse& UcrInverseTable() {
  static UcrInverse table;
  return Built(table, [](UcrInverse& t) {
    for (int x = 0; x < 256; ++x) {
      for (int k = 0; k < 256; ++k) {
        const uint8_t stored[4] = {uint8_t(x), uint8_t(x), uint8_t(x), uint8_t(k)};
        uint8_t rgb[3];
        ConvertPixel<kCmykUcrId, kRgbId>(stored, rgb);
        t.rgb[x * 256 + k] = rgb[0];
      }
    }
  });
}

// Eight RGB pixels to eight 4-byte pixels: model order C, M, Y, K from the
// least significant byte (as RGBtoCMYKUcr returns them), reversed K, Y, M, C.
template <PixelOrder Order>
RX_TARGET_AVX2 RX_KERNEL_INLINE void FromRgbBlock(const UcrTables& t, const uint8_t* src, uint8_t* dst) {
  const wide::Pixels8 px = wide::Load3<Order>(src);
  const __m256i max = _mm256_max_epi32(_mm256_max_epi32(px.c[0], px.c[1]), px.c[2]);
  __m256i ink[3];
  for (int c = 0; c < 3; ++c) {
    ink[c] = wide::LookupBytes(t.ink, _mm256_or_si256(_mm256_slli_epi32(px.c[c], 8), max));
  }
  const __m256i black = wide::LookupInts(t.black, max);
  const bool model = Order == PixelOrder::kModel;
  const __m256i quad = _mm256_or_si256(
      _mm256_or_si256(model ? ink[0] : black, _mm256_slli_epi32(model ? ink[1] : ink[2], 8)),
      _mm256_or_si256(_mm256_slli_epi32(model ? ink[2] : ink[1], 16),
                      _mm256_slli_epi32(model ? black : ink[0], 24)));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), quad);
}

template <PixelOrder Order>
RX_TARGET_AVX2 void FromRgbSpan(const uint8_t* src, uint8_t* dst, size_t pixels) {
  const UcrTables& t = UcrTable();
  size_t p = 0;
  for (; p + 8 <= pixels; p += 8) FromRgbBlock<Order>(t, src + 3 * p, dst + 4 * p);
  if (p == pixels) return;
  alignas(32) uint8_t in[24] = {};
  alignas(32) uint8_t out[32];
  std::memcpy(in, src + 3 * p, (pixels - p) * 3);
  FromRgbBlock<Order>(t, in, out);
  std::memcpy(dst + 4 * p, out, (pixels - p) * 4);
}

// Byte k of each 32-bit lane.
RX_TARGET_AVX2 RX_KERNEL_INLINE __m256i LaneByte(__m256i quad, int k) {
  return _mm256_and_si256(_mm256_srli_epi32(quad, 8 * k), _mm256_set1_epi32(0xFF));
}

// Eight stored 4-byte pixels back to RGB.
template <PixelOrder Order>
RX_TARGET_AVX2 RX_KERNEL_INLINE void ToRgbBlock(const UcrInverse& t, const uint8_t* src, uint8_t* dst) {
  const __m256i quad = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src));
  // Stored complements in model order C, M, Y, K; reversed K, Y, M, C.
  const bool model = Order == PixelOrder::kModel;
  const __m256i black = LaneByte(quad, model ? 3 : 0);
  wide::Bytes8 out[3];
  for (int c = 0; c < 3; ++c) {
    const __m256i ink = LaneByte(quad, model ? c : 3 - c);
    out[c] = wide::Decided(wide::LookupBytes(t.rgb, _mm256_or_si256(_mm256_slli_epi32(ink, 8), black)));
  }
  wide::Store3<Order>(out, dst);
}

template <PixelOrder Order>
RX_TARGET_AVX2 void ToRgbSpan(const uint8_t* src, uint8_t* dst, size_t pixels) {
  const UcrInverse& t = UcrInverseTable();
  size_t p = 0;
  for (; p + 8 <= pixels; p += 8) ToRgbBlock<Order>(t, src + 4 * p, dst + 3 * p);
  if (p == pixels) return;
  alignas(32) uint8_t in[32] = {};
  alignas(32) uint8_t out[24];
  std::memcpy(in, src + 4 * p, (pixels - p) * 4);
  ToRgbBlock<Order>(t, in, out);
  std::memcpy(dst + 3 * p, out, (pixels - p) * 3);
}

}  // namespace

SpanFn UcrSpan(uint32_t fromId, uint32_t toId, PixelOrder order) {
  const bool model = order == PixelOrder::kModel;
  if (fromId == kRgbId && toId == kCmykUcrId) {
    return model ? &FromRgbSpan<PixelOrder::kModel> : &FromRgbSpan<PixelOrder::kReversed>;
  }
  if (fromId == kCmykUcrId && toId == kRgbId) {
    return model ? &ToRgbSpan<PixelOrder::kModel> : &ToRgbSpan<PixelOrder::kReversed>;
  }
  return nullptr;
}

}  // namespace rx::kernels

#endif  // RX_SIMD_X86
