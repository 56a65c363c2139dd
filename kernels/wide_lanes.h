// Eight pixels at a time in 256-bit registers (AVX2), for the fast spans: moves
// between packed 3-byte pixels and one 32-bit lane per pixel and component, the
// bracketing of an estimated byte value, and the span loop that hands every
// pixel whose bytes the estimate cannot decide to the plain per-pixel step.
//
// An estimate is the value the plain formula truncates, in units of 2^-16 of a
// byte step, together with a bound on its distance from the plain formula's
// value in the same units. Truncated to an integer f = 2^16 k + r, the byte k
// is decided when r lies at least the bound away from both ends of its step
// (the truncation towards zero adds less than one unit, counted in the bound):
// then the plain value lies in the same step and, truncation and the clamp to
// 0..255 being monotonic, gives the same byte. Otherwise the pixel is
// recomputed exactly.
//
// Only for x86 (the compiler builds these functions for AVX2 whatever the
// baseline); callers check simd::Avx2Active() first.
#pragma once

#include "simd/dispatch.h"

#if RX_SIMD_X86

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kernels/pixel_spans.h"
#include "kernels/span_tail.h"

namespace rx::kernels::wide {

// One 32-bit lane per pixel, components in model order.
struct Pixels8 {
  __m256i c[3];
};

// A byte per lane (any integer: storing clamps it to 0..255), and all ones in
// the lanes where the estimate did not decide it.
struct Bytes8 {
  __m256i byte;
  __m256i undecided;
};

// Units of an estimate per byte step.
inline constexpr double kUnitsPerByte = 65536.0;

// The bound, in units, for an estimate whose error is below `bytes` byte steps:
// one more unit for the truncation and one for the rounding of the bound.
constexpr int32_t BoundUnits(double bytes) {
  return static_cast<int32_t>(bytes * kUnitsPerByte) + 2;
}

namespace detail {

// Shuffles, per 128-bit half, that move memory byte j of four packed 3-byte
// pixels into the low byte of four 32-bit lanes (zeroing the rest). Half 0 holds
// bytes 0..15 of eight pixels (pixels 0..3 at 0..11), half 1 bytes 8..23 (pixels
// 4..7 at 4..15).
struct LoadMasks {
  alignas(32) int8_t byte[3][32];
};

constexpr LoadMasks MakeLoadMasks() {
  LoadMasks m{};
  for (int j = 0; j < 3; ++j) {
    for (int half = 0; half < 2; ++half) {
      for (int i = 0; i < 16; ++i) {
        const int pixel = i / 4;
        m.byte[j][16 * half + i] =
            static_cast<int8_t>(i % 4 == 0 ? 4 * half + 3 * pixel + j : -128);
      }
    }
  }
  return m;
}

inline constexpr LoadMasks kLoadMasks = MakeLoadMasks();

// Per 128-bit half: bytes c0[0..3], c1[0..3], c2[0..3] (as PackBytes leaves them)
// to four packed pixels in model order or reversed, 12 bytes.
alignas(16) inline constexpr int8_t kInterleaveModel[16] = {0, 4, 8,  1, 5,    9,    2,    6,
                                                            10, 3, 7, 11, -128, -128, -128, -128};
alignas(16) inline constexpr int8_t kInterleaveReversed[16] = {8, 4, 0,  9, 5,    1,    10,   6,
                                                               2, 11, 7, 3, -128, -128, -128, -128};

RX_TARGET_AVX2 RX_KERNEL_INLINE __m128i Load16(const int8_t* table) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(table));
}

// Three lanes of bytes packed with saturation to 0..255: per 128-bit half
// a[0..3], b[0..3], c[0..3], c[0..3] (half 1 holds pixels 4..7).
RX_TARGET_AVX2 RX_KERNEL_INLINE __m256i PackBytes(__m256i a, __m256i b, __m256i c) {
  return _mm256_packus_epi16(_mm256_packs_epi32(a, b), _mm256_packs_epi32(c, c));
}

}  // namespace detail

// Eight packed 3-byte pixels (24 bytes) in the layout `Order`.
template <PixelOrder Order>
RX_TARGET_AVX2 RX_KERNEL_INLINE Pixels8 Load3(const uint8_t* src) {
  const __m256i bytes = _mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src))),
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 8)), 1);
  Pixels8 px;
#pragma GCC unroll 3
  for (int k = 0; k < 3; ++k) {
    const int j = Order == PixelOrder::kModel ? k : 2 - k;
    px.c[k] = _mm256_shuffle_epi8(
        bytes, _mm256_load_si256(reinterpret_cast<const __m256i*>(detail::kLoadMasks.byte[j])));
  }
  return px;
}

// Table lookups by lane, with eight scalar loads: on the processors at hand a
// gather instruction costs more than the loads and the packing of their
// results together.
namespace detail {
RX_TARGET_AVX2 RX_KERNEL_INLINE void Lanes(__m256i index, uint32_t (&lanes)[8]) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes), index);
}
}  // namespace detail

RX_TARGET_AVX2 RX_KERNEL_INLINE __m256i LookupBytes(const uint8_t* table, __m256i index) {
  uint32_t i[8];
  detail::Lanes(index, i);
  uint64_t bytes = 0;
  for (int k = 7; k >= 0; --k) bytes = bytes << 8 | table[i[k]];
  return _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(static_cast<long long>(bytes)));
}

RX_TARGET_AVX2 RX_KERNEL_INLINE __m256i LookupWords(const uint16_t* table, __m256i index) {
  uint32_t i[8];
  detail::Lanes(index, i);
  uint64_t low = 0, high = 0;
  for (int k = 3; k >= 0; --k) {
    low = low << 16 | table[i[k]];
    high = high << 16 | table[i[k + 4]];
  }
  return _mm256_cvtepu16_epi32(
      _mm_set_epi64x(static_cast<long long>(high), static_cast<long long>(low)));
}

RX_TARGET_AVX2 RX_KERNEL_INLINE __m256i LookupInts(const int32_t* table, __m256i index) {
  uint32_t i[8];
  detail::Lanes(index, i);
  return _mm256_setr_epi32(table[i[0]], table[i[1]], table[i[2]], table[i[3]], table[i[4]],
                           table[i[5]], table[i[6]], table[i[7]]);
}

RX_TARGET_AVX2 RX_KERNEL_INLINE __m256 LookupFloats(const float* table, __m256i index) {
  uint32_t i[8];
  detail::Lanes(index, i);
  return _mm256_setr_ps(table[i[0]], table[i[1]], table[i[2]], table[i[3]], table[i[4]],
                        table[i[5]], table[i[6]], table[i[7]]);
}

// The pixels whose three source bytes are equal take their bytes from `greys`
// (GreyResults: entry v holds the result of the grey v), decided. The table is
// only read for blocks that hold a grey.
RX_TARGET_AVX2 RX_KERNEL_INLINE void TakeGreys(const Pixels8& px, const uint32_t* greys, Bytes8 (&out)[3]) {
  const __m256i grey = _mm256_and_si256(_mm256_cmpeq_epi32(px.c[0], px.c[1]),
                                        _mm256_cmpeq_epi32(px.c[1], px.c[2]));
  if (_mm256_testz_si256(grey, grey)) return;
  const __m256i entry = LookupInts(reinterpret_cast<const int32_t*>(greys), px.c[0]);
#pragma GCC unroll 3
  for (int c = 0; c < 3; ++c) {
    const __m256i byte = _mm256_and_si256(_mm256_srli_epi32(entry, 8 * c), _mm256_set1_epi32(0xFF));
    out[c].byte = _mm256_blendv_epi8(out[c].byte, byte, grey);
    out[c].undecided = _mm256_andnot_si256(grey, out[c].undecided);
  }
}

// The low 12 bytes of each 128-bit half brought together into the low 24 bytes
// and stored as 16 + 8 bytes, so that nothing is written past them and no later
// load has to combine two overlapping stores.
RX_TARGET_AVX2 RX_KERNEL_INLINE void Store24(__m256i halves, uint8_t* dst) {
  const __m256i packed =
      _mm256_permutevar8x32_epi32(halves, _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm256_castsi256_si128(packed));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 16), _mm256_extracti128_si256(packed, 1));
}

// Writes the bytes of eight 3-byte pixels (model-order components) to `dst` in
// the layout `Order`: 24 bytes. Returns the pixels with a byte that is not
// decided, one bit per pixel.
template <PixelOrder Order>
RX_TARGET_AVX2 RX_KERNEL_INLINE unsigned Store3(const Bytes8 (&v)[3], uint8_t* dst) {
  const __m256i bytes = detail::PackBytes(v[0].byte, v[1].byte, v[2].byte);
  const __m256i order = _mm256_broadcastsi128_si256(detail::Load16(
      Order == PixelOrder::kModel ? detail::kInterleaveModel : detail::kInterleaveReversed));
  Store24(_mm256_shuffle_epi8(bytes, order), dst);
  const __m256i undecided =
      _mm256_or_si256(_mm256_or_si256(v[0].undecided, v[1].undecided), v[2].undecided);
  return static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(undecided)));
}

// A byte known exactly.
RX_TARGET_AVX2 RX_KERNEL_INLINE Bytes8 Decided(__m256i byte) { return {byte, _mm256_setzero_si256()}; }

// The byte of an estimate in units (below 2^31 in magnitude), within `bound`
// units (0 < bound < 2^15) of the plain value.
RX_TARGET_AVX2 RX_KERNEL_INLINE Bytes8 FromTruncatedUnits(__m256i f, int32_t bound);

RX_TARGET_AVX2 RX_KERNEL_INLINE Bytes8 FromUnits(__m256 units, int32_t bound) {
  return FromTruncatedUnits(_mm256_cvttps_epi32(units), bound);
}

// The same for an estimate to which the bound has already been added (folded
// into a constant term): where the byte is decided, truncating the raised
// estimate gives the same byte.
RX_TARGET_AVX2 RX_KERNEL_INLINE Bytes8 FromRaisedUnits(__m256 raised, int32_t bound) {
  const __m256i f = _mm256_cvttps_epi32(raised);
  const __m256i r = _mm256_and_si256(f, _mm256_set1_epi32(0xFFFF));
  return {_mm256_srai_epi32(f, 16), _mm256_cmpgt_epi32(_mm256_set1_epi32(2 * bound), r)};
}

// FromRaisedUnits for an estimate that often lies exactly at 0 or beyond 255
// steps (a result clamped to the ends of the range): only the steps between
// bytes 0 and 255 leave a byte undecided, those at 0 and above 255 do not.
RX_TARGET_AVX2 RX_KERNEL_INLINE Bytes8 FromRaisedUnitsWithinRange(__m256 raised, int32_t bound) {
  Bytes8 v = FromRaisedUnits(raised, bound);
  const __m256i inside = _mm256_and_si256(_mm256_cmpgt_epi32(v.byte, _mm256_setzero_si256()),
                                          _mm256_cmpgt_epi32(_mm256_set1_epi32(256), v.byte));
  v.undecided = _mm256_and_si256(v.undecided, inside);
  return v;
}

// The same for an estimate already truncated to whole units.
RX_TARGET_AVX2 RX_KERNEL_INLINE Bytes8 FromTruncatedUnits(__m256i f, int32_t bound) {
  const __m256i r = _mm256_and_si256(_mm256_add_epi32(f, _mm256_set1_epi32(bound)),
                                     _mm256_set1_epi32(0xFFFF));
  return {_mm256_srai_epi32(f, 16), _mm256_cmpgt_epi32(_mm256_set1_epi32(2 * bound), r)};
}

// The same for an estimate of any size, infinities included: first limited to
// -0.5..255.5 byte steps, the middles of the steps of bytes 0 and 255, which
// changes no clamped byte and leaves the limits themselves decided.
inline constexpr double kLowestUnits = -0.5 * kUnitsPerByte;
inline constexpr double kHighestUnits = 255.5 * kUnitsPerByte;

RX_TARGET_AVX2 RX_KERNEL_INLINE Bytes8 FromUnitsLimited(__m256 units, int32_t bound) {
  return FromUnits(_mm256_min_ps(_mm256_max_ps(units, _mm256_set1_ps(float(kLowestUnits))),
                                 _mm256_set1_ps(float(kHighestUnits))),
                   bound);
}

// The span loop. Kernel provides:
//   kInBytes, kOutBytes                   bytes per source and result pixel;
//   a default constructor, run once per span (it fetches the kernel's tables);
//   unsigned Block(const uint8_t* src, uint8_t* dst) const
//       eight pixels from src (8 × kInBytes bytes) to dst (8 × kOutBytes bytes),
//       returning the pixels it could not decide;
//   void Exact(const uint8_t* src, uint8_t* dst) const   one pixel, exactly;
//       compiled for AVX2 as well, so that its scalar instructions are VEX ones
//       that do not wait on the upper halves of the vector registers;
//   kDeferExact: whether undecided pixels are noted and recomputed in batches
//       after their blocks, by
//       void ExactBatch(const uint8_t* src, uint8_t* dst, const size_t* pixels,
//                       size_t count) const
//       (the pixels by index from src and dst). For kernels that leave a few
//       percent undecided and recompute them slowly: handled at once, each
//       would stall the block loop on a mispredicted branch and a chain of
//       divisions, while a batch can run several at a time. Others recompute at
//       once and spare the block loop the bookkeeping.
// A target that is the very same memory as the source would have lost the
// source pixels of a batch, so there each block of source pixels is copied
// aside first and its undecided pixels recomputed at once, as the plain loop
// reads each pixel before writing it.
// (The sixteen-pixel walker, wide16::WideSpan, notes its blocks the same way.)
template <class Kernel>
struct PendingPixels {
  static constexpr size_t kCapacity = 64;
  size_t block[kCapacity];
  unsigned undecided[kCapacity];
  size_t count = 0;

  // Recomputes the noted pixels (blocks are indexed by their first pixel) with
  // the kernel's ExactBatch, which takes a list of pixel indices.
  RX_TARGET_AVX2 RX_KERNEL_INLINE void Flush(const Kernel& kernel, const uint8_t* src, uint8_t* dst) {
    size_t pixels[kCapacity * LanesOf<Kernel>()];
    size_t n = 0;
    for (size_t i = 0; i < count; ++i) {
      for (unsigned redo = undecided[i]; redo != 0; redo &= redo - 1) {
        pixels[n++] = block[i] + static_cast<unsigned>(__builtin_ctz(redo));
      }
    }
    if (n != 0) kernel.ExactBatch(src, dst, pixels, n);
    count = 0;
  }
};

template <class Kernel>
RX_TARGET_AVX2 void WideSpan(const uint8_t* src, uint8_t* dst, size_t pixels) {
  static_assert(LanesOf<Kernel>() == 8, "a kernel of eight-pixel blocks");
  constexpr size_t kIn = Kernel::kInBytes;
  constexpr size_t kOut = Kernel::kOutBytes;
  const Kernel kernel;
  alignas(32) uint8_t in[8 * 4] = {};
  size_t p = 0;
  if (static_cast<const void*>(src) == static_cast<const void*>(dst)) {
    for (; p + 8 <= pixels; p += 8) {
      std::memcpy(in, src + p * kIn, 8 * kIn);
      for (unsigned redo = kernel.Block(in, dst + p * kOut); redo != 0; redo &= redo - 1) {
        const unsigned k = static_cast<unsigned>(__builtin_ctz(redo));
        kernel.Exact(in + k * kIn, dst + (p + k) * kOut);
      }
    }
  } else if constexpr (!Kernel::kDeferExact) {
    for (; p + 8 <= pixels; p += 8) {
      for (unsigned redo = kernel.Block(src + p * kIn, dst + p * kOut); redo != 0; redo &= redo - 1) {
        const size_t k = p + static_cast<unsigned>(__builtin_ctz(redo));
        kernel.Exact(src + k * kIn, dst + k * kOut);
      }
    }
  } else {
    PendingPixels<Kernel> pending;
    for (; p + 8 <= pixels; p += 8) {
      // Noted unconditionally, kept only when something is undecided.
      pending.block[pending.count] = p;
      pending.undecided[pending.count] = kernel.Block(src + p * kIn, dst + p * kOut);
      pending.count += pending.undecided[pending.count] != 0;
      if (pending.count == pending.kCapacity) pending.Flush(kernel, src, dst);
    }
    pending.Flush(kernel, src, dst);
  }
  if (p == pixels) return;
  TailBlock<8, Kernel> tail(src + p * kIn, pixels - p);
  tail.Finish(kernel, kernel.Block(tail.in, tail.out), dst + p * kOut);
}

}  // namespace rx::kernels::wide

#endif  // RX_SIMD_X86
