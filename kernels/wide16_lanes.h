// Sixteen pixels at a time in 512-bit registers (AVX-512 F, BW and VL), for the
// fast spans that have a build of their own at that level: the moves between
// packed 3-byte pixels and one 32-bit lane per pixel and component, the
// bracketing of an estimate (as in wide_lanes.h, with mask registers for the
// undecided lanes), and the span loop.
//
// Sixteen pixels are 48 bytes, moved as one 32-byte and one 16-byte access each
// way: the masked 48-byte load and store the mask registers allow made the loop
// over images larger than the caches a quarter slower (the store alone) and more
// on the processors at hand, while it ran as fast as these in cache.
//
// Only for x86; callers choose these builds at simd::Level::kAvx512 only.
#pragma once

#include "simd/dispatch.h"

#if RX_SIMD_X86

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kernels/pixel_spans.h"
#include "kernels/span_tail.h"
#include "kernels/wide_lanes.h"

namespace rx::kernels::wide16 {

// One 32-bit lane per pixel, components in model order.
struct Pixels16 {
  __m512i c[3];
};

// A byte per lane (any integer: storing clamps it to 0..255), and a mask bit
// set for each lane where the estimate did not decide it.
struct Bytes16 {
  __m512i byte;
  __mmask16 undecided;
};

namespace detail {

// The 48 bytes of 16 packed pixels spread over the four 128-bit lanes, 12 bytes
// (four pixels) at the start of each: dword k of lane q is source dword 3q + k.
inline constexpr int32_t kSpreadDwords[16] = {0, 1, 2, 0, 3, 4, 5, 0, 6, 7, 8, 0, 9, 10, 11, 0};
// The reverse: the first 12 bytes of each lane together in the low 48 bytes.
inline constexpr int32_t kGatherDwords[16] = {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 0, 0, 0, 0};

// Per 128-bit lane: byte j of each of its four pixels into the low byte of a
// 32-bit lane, the rest zero (a set high bit zeroes a byte).
struct LoadMasks {
  alignas(64) int8_t byte[3][64];
};

constexpr LoadMasks MakeLoadMasks() {
  LoadMasks m{};
  for (int j = 0; j < 3; ++j) {
    for (int i = 0; i < 64; ++i) {
      const int at = i % 16;
      m.byte[j][i] = static_cast<int8_t>(at % 4 == 0 ? 3 * (at / 4) + j : -128);
    }
  }
  return m;
}

inline constexpr LoadMasks kLoadMasks = MakeLoadMasks();

// Per 128-bit lane: bytes c0[0..3], c1[0..3], c2[0..3] (as the packs leave them)
// to four packed pixels in model order or reversed, 12 bytes.
struct InterleaveMasks {
  alignas(64) int8_t model[64];
  alignas(64) int8_t reversed[64];
};

constexpr InterleaveMasks MakeInterleaveMasks() {
  InterleaveMasks m{};
  for (int i = 0; i < 64; ++i) {
    const int at = i % 16;
    const int pixel = at / 3, k = at % 3;
    m.model[i] = static_cast<int8_t>(at < 12 ? 4 * k + pixel : -128);
    m.reversed[i] = static_cast<int8_t>(at < 12 ? 4 * (2 - k) + pixel : -128);
  }
  return m;
}

inline constexpr InterleaveMasks kInterleaveMasks = MakeInterleaveMasks();

RX_TARGET_AVX512 RX_KERNEL_INLINE __m512i Load64(const void* table) {
  return _mm512_load_si512(table);
}

RX_TARGET_AVX512 RX_KERNEL_INLINE __m512i Dwords(const int32_t (&v)[16]) {
  return _mm512_loadu_si512(v);
}

}  // namespace detail

// Whole-register forms of a few operations, written as their zero-masked forms
// with every lane kept (the same instructions): the header's own unmasked forms
// start from an undefined register, which the compiler's uninitialised-value
// warning flags.
inline constexpr __mmask16 kAllLanes = 0xFFFF;

RX_TARGET_AVX512 RX_KERNEL_INLINE __m512i PermuteDwords(__m512i index, __m512i v) {
  return _mm512_maskz_permutexvar_epi32(kAllLanes, index, v);
}
RX_TARGET_AVX512 RX_KERNEL_INLINE __m512i TruncateToInt(__m512 v) {
  return _mm512_maskz_cvttps_epi32(kAllLanes, v);
}
RX_TARGET_AVX512 RX_KERNEL_INLINE __m512 ToFloat(__m512i v) {
  return _mm512_maskz_cvtepi32_ps(kAllLanes, v);
}
RX_TARGET_AVX512 RX_KERNEL_INLINE __m512i ShiftRightSigned(__m512i v, unsigned bits) {
  return _mm512_maskz_srai_epi32(kAllLanes, v, bits);
}

// Sixteen packed 3-byte pixels (48 bytes, nothing read past them) in the layout
// `Order`.
template <PixelOrder Order>
RX_TARGET_AVX512 RX_KERNEL_INLINE Pixels16 Load3(const uint8_t* src) {
  const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src));
  const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 32));
  const __m512i packed = _mm512_maskz_inserti32x4(
      kAllLanes, _mm512_maskz_inserti64x4(0xFF, _mm512_setzero_si512(), low, 0), high, 2);
  const __m512i bytes = PermuteDwords(detail::Dwords(detail::kSpreadDwords), packed);
  Pixels16 px;
#pragma GCC unroll 3
  for (int k = 0; k < 3; ++k) {
    const int j = Order == PixelOrder::kModel ? k : 2 - k;
    px.c[k] = _mm512_shuffle_epi8(bytes, detail::Load64(detail::kLoadMasks.byte[j]));
  }
  return px;
}

namespace detail {

// Bytes laid out per 128-bit lane as c0[0..3], c1[0..3], c2[0..3] (anything in
// the last four) for the pixels of the lane, to `dst` in the layout `Order`.
template <PixelOrder Order>
RX_TARGET_AVX512 RX_KERNEL_INLINE void StoreLanes(__m512i bytes, uint8_t* dst) {
  const __m512i order = Load64(Order == PixelOrder::kModel ? kInterleaveMasks.model
                                                           : kInterleaveMasks.reversed);
  const __m512i lanes = _mm512_shuffle_epi8(bytes, order);
  const __m512i packed = PermuteDwords(Dwords(kGatherDwords), lanes);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), _mm512_maskz_extracti64x4_epi64(0xF, packed, 0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 32),
                   _mm512_maskz_extracti32x4_epi32(0xF, packed, 2));
}

// Word indices that gather the high words of the 32-bit lanes of two registers
// (a: 0..31, b: 32..63) into words 0..3 (a) and 4..7 (b) of each 128-bit lane,
// lane q taking pixels 4q..4q+3.
struct HighWords {
  int16_t index[32];
};

constexpr HighWords MakeHighWords() {
  HighWords h{};
  for (int i = 0; i < 32; ++i) {
    const int lane = i / 8, at = i % 8;
    const int pixel = 4 * lane + at % 4;
    h.index[i] = static_cast<int16_t>((at < 4 ? 0 : 32) + 2 * pixel + 1);
  }
  return h;
}

alignas(64) inline constexpr HighWords kHighWords = MakeHighWords();

}  // namespace detail

// Writes the bytes of sixteen 3-byte pixels (model-order components) to `dst`
// in the layout `Order`: 48 bytes, nothing past them. Returns the pixels with a
// byte that is not decided, one bit per pixel.
template <PixelOrder Order>
RX_TARGET_AVX512 RX_KERNEL_INLINE unsigned Store3(const Bytes16 (&v)[3], uint8_t* dst) {
  // Saturated to 0..255 in two steps, per 128-bit lane: a[0..3] b[0..3] c[0..3] c[0..3].
  const __m512i bytes = _mm512_packus_epi16(_mm512_packs_epi32(v[0].byte, v[1].byte),
                                            _mm512_packs_epi32(v[2].byte, v[2].byte));
  detail::StoreLanes<Order>(bytes, dst);
  return static_cast<unsigned>(v[0].undecided | v[1].undecided | v[2].undecided);
}

// Estimates kept whole, in units: f = 2^16 k + r, with the byte k in the high
// 16 bits (any value; stored saturated to 0..255) and r in the low ones.

// The lanes an estimate raised by its bound (see wide::FromRaisedUnits) leaves
// undecided, with the bound's test widened to a power of two so that it takes
// one instruction: r below `step`, a power of two of at least twice the bound.
// This only ever sends more pixels to the exact step.
constexpr uint32_t UndecidedStep(int32_t bound) {
  uint32_t step = 1;
  while (step < 2u * static_cast<uint32_t>(bound)) step <<= 1;
  return step;
}

RX_TARGET_AVX512 RX_KERNEL_INLINE __mmask16 UndecidedUnits(__m512i f, uint32_t step) {
  return _mm512_testn_epi32_mask(f, _mm512_set1_epi32(static_cast<int>(0xFFFFu & ~(step - 1))));
}

// Writes the bytes of three estimates in units (the high 16 bits of each lane,
// saturated to 0..255) as sixteen 3-byte pixels: 48 bytes, nothing past them.
template <PixelOrder Order>
RX_TARGET_AVX512 RX_KERNEL_INLINE void StoreUnits3(const __m512i (&f)[3], uint8_t* dst) {
  const __m512i index = _mm512_load_si512(detail::kHighWords.index);
  const __m512i ab = _mm512_permutex2var_epi16(f[0], index, f[1]);
  const __m512i c = _mm512_permutex2var_epi16(f[2], index, f[2]);
  detail::StoreLanes<Order>(_mm512_packus_epi16(ab, c), dst);
}

// Byte table lookups by lane, with sixteen scalar loads (see wide::LookupBytes;
// a gather measured no faster), packed eight to a 64-bit register. The empty asm
// keeps the two halves apart: the compiler would otherwise merge them into
// 16-bit stack writes read back as one 128-bit load, a failed store forward on
// every block that made the HSV spans a fifth to a third slower.
RX_TARGET_AVX512 RX_KERNEL_INLINE __m512i LookupBytes(const uint8_t* table, __m512i index) {
  alignas(64) uint32_t i[16];
  _mm512_store_si512(i, index);
  uint64_t low = 0, high = 0;
  for (int k = 7; k >= 0; --k) low = low << 8 | table[i[k]];
  asm("" : "+r"(low));
  for (int k = 15; k >= 8; --k) high = high << 8 | table[i[k]];
  return _mm512_maskz_cvtepu8_epi32(
      kAllLanes, _mm_set_epi64x(static_cast<long long>(high), static_cast<long long>(low)));
}

// The byte of an estimate to which the bound has already been added (see
// wide::FromRaisedUnits).
RX_TARGET_AVX512 RX_KERNEL_INLINE Bytes16 FromRaisedUnits(__m512 raised, int32_t bound) {
  const __m512i f = TruncateToInt(raised);
  const __m512i r = _mm512_and_si512(f, _mm512_set1_epi32(0xFFFF));
  return {ShiftRightSigned(f, 16), _mm512_cmplt_epi32_mask(r, _mm512_set1_epi32(2 * bound))};
}

// FromRaisedUnits for an estimate often clamped to the ends of the range: only
// the steps between bytes 0 and 255 leave a byte undecided.
RX_TARGET_AVX512 RX_KERNEL_INLINE Bytes16 FromRaisedUnitsWithinRange(__m512 raised, int32_t bound) {
  Bytes16 v = FromRaisedUnits(raised, bound);
  const __mmask16 inside = _mm512_cmpgt_epi32_mask(v.byte, _mm512_setzero_si512()) &
                           _mm512_cmplt_epi32_mask(v.byte, _mm512_set1_epi32(256));
  v.undecided = static_cast<__mmask16>(v.undecided & inside);
  return v;
}

// The pixels whose three source bytes are equal, for estimates in units (see
// StoreUnits3): the grey lanes get their bytes from `greys` (GreyResults: entry v
// holds the result of the grey v) in the high words of `f`, and leave
// `undecided`. The table is only read for blocks that hold a grey.
RX_TARGET_AVX512 RX_KERNEL_INLINE void TakeGreyUnits(const Pixels16& px, const uint32_t* greys,
                                                     __m512i (&f)[3], __mmask16& undecided) {
  const __mmask16 grey = _mm512_cmpeq_epi32_mask(px.c[0], px.c[1]) &
                         _mm512_cmpeq_epi32_mask(px.c[1], px.c[2]);
  if (grey == 0) return;
  const __m512i entry =
      _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), grey, px.c[0], greys, 4);
#pragma GCC unroll 3
  for (int c = 0; c < 3; ++c) {
    const __m512i byte = _mm512_and_si512(
        _mm512_maskz_slli_epi32(kAllLanes, entry, static_cast<unsigned>(16 - 8 * c)),
        _mm512_set1_epi32(0xFF0000));
    f[c] = _mm512_mask_mov_epi32(f[c], grey, byte);
  }
  undecided = static_cast<__mmask16>(undecided & ~grey);
}

// Whether a kernel notes its undecided pixels for ExactBatch (see wide::WideSpan).
template <class Kernel>
constexpr bool DefersExact() {
  if constexpr (requires { Kernel::kDeferExact; }) {
    return Kernel::kDeferExact;
  } else {
    return false;
  }
}

// The span loop. Kernel provides kLanes = 16, kInBytes and kOutBytes (3 each
// here), a default constructor run once per span, and
//   unsigned Block(const uint8_t* src, uint8_t* dst) const
//       sixteen pixels, returning those it could not decide;
//   void Exact(const uint8_t* src, uint8_t* dst) const   one pixel, exactly.
// Undecided pixels are recomputed at once, or, for a kernel with kDeferExact
// true and an ExactBatch (as wide::WideSpan takes them), in batches after
// their blocks unless the target is the source. A target that is the very same
// memory as the source has each block of source pixels copied aside first, as
// the plain loop reads each pixel before writing it.
template <class Kernel>
RX_TARGET_AVX512 void WideSpan(const uint8_t* src, uint8_t* dst, size_t pixels) {
  static_assert(wide::LanesOf<Kernel>() == 16, "a kernel of sixteen-pixel blocks");
  constexpr size_t kIn = Kernel::kInBytes;
  constexpr size_t kOut = Kernel::kOutBytes;
  const Kernel kernel;
  alignas(64) uint8_t in[16 * kIn];
  size_t p = 0;
  const bool inPlace = static_cast<const void*>(src) == static_cast<const void*>(dst);
  if constexpr (DefersExact<Kernel>()) {
    if (!inPlace) {
      wide::PendingPixels<Kernel> pending;
      for (; p + 16 <= pixels; p += 16) {
        // Noted unconditionally, kept only when something is undecided.
        pending.block[pending.count] = p;
        pending.undecided[pending.count] = kernel.Block(src + p * kIn, dst + p * kOut);
        pending.count += pending.undecided[pending.count] != 0;
        if (pending.count == pending.kCapacity) pending.Flush(kernel, src, dst);
      }
      pending.Flush(kernel, src, dst);
    }
  }
  for (; p + 16 <= pixels; p += 16) {
    const uint8_t* from = src + p * kIn;
    if (inPlace) {
      std::memcpy(in, from, sizeof in);
      from = in;
    }
    for (unsigned redo = kernel.Block(from, dst + p * kOut); redo != 0; redo &= redo - 1) {
      const unsigned k = static_cast<unsigned>(__builtin_ctz(redo));
      kernel.Exact(from + k * kIn, dst + (p + k) * kOut);
    }
  }
  if (p == pixels) return;
  wide::TailBlock<16, Kernel> tail(src + p * kIn, pixels - p);
  tail.Finish(kernel, kernel.Block(tail.in, tail.out), dst + p * kOut);
}

}  // namespace rx::kernels::wide16

#endif  // RX_SIMD_X86
