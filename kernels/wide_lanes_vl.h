// Eight pixels at a time in 256-bit registers with the AVX-512 VL register file
// and mask registers, for the fast spans that have a build of their own at
// simd::Level::kAvx512: the bracketing of an estimate (as in wide_lanes.h) with
// the undecided lanes in a mask register, the greys, the store, and the span
// loop. The moves between packed pixels and lanes are wide_lanes.h's, compiled
// here for AVX-512 (32 vector registers, so that a kernel's constants stay in
// registers across its loop).
//
// Sixteen pixels in 512-bit registers need fewer instructions still, but over
// images larger than the caches they ran slower than this build on the
// processors at hand, and whole conversions with them.
//
// Only for x86; callers choose these builds at simd::Level::kAvx512 only.
#pragma once

#include "kernels/wide_lanes.h"

#if RX_SIMD_X86

namespace rx::kernels::wide_vl {

// A byte per lane (any integer: storing clamps it to 0..255), and a mask bit
// set for each lane where the estimate did not decide it.
struct Bytes8 {
  __m256i byte;
  __mmask8 undecided;
};

// The byte of an estimate to which the bound has already been added (see
// wide::FromRaisedUnits).
RX_TARGET_AVX512 RX_KERNEL_INLINE Bytes8 FromRaisedUnits(__m256 raised, __m256i twiceBound) {
  const __m256i f = _mm256_cvttps_epi32(raised);
  const __m256i r = _mm256_and_si256(f, _mm256_set1_epi32(0xFFFF));
  return {_mm256_srai_epi32(f, 16), _mm256_cmplt_epi32_mask(r, twiceBound)};
}

// FromRaisedUnits for an estimate often clamped to the ends of the range: only
// the steps between bytes 0 and 255 leave a byte undecided.
RX_TARGET_AVX512 RX_KERNEL_INLINE Bytes8 FromRaisedUnitsWithinRange(__m256 raised, __m256i twiceBound) {
  Bytes8 v = FromRaisedUnits(raised, twiceBound);
  const __mmask8 inside = _mm256_cmpgt_epi32_mask(v.byte, _mm256_setzero_si256()) &
                          _mm256_cmplt_epi32_mask(v.byte, _mm256_set1_epi32(256));
  v.undecided = static_cast<__mmask8>(v.undecided & inside);
  return v;
}

// The pixels whose three source bytes are equal take their bytes from `greys`
// (GreyResults: entry v holds the result of the grey v), decided. The table is
// only read for blocks that hold a grey.
RX_TARGET_AVX512 RX_KERNEL_INLINE void TakeGreys(const wide::Pixels8& px, const uint32_t* greys,
                                                 Bytes8 (&out)[3]) {
  const __mmask8 grey = static_cast<__mmask8>(_mm256_cmpeq_epi32_mask(px.c[0], px.c[1]) &
                                              _mm256_cmpeq_epi32_mask(px.c[1], px.c[2]));
  if (grey == 0) return;
  const __m256i entry = wide::LookupInts(reinterpret_cast<const int32_t*>(greys), px.c[0]);
#pragma GCC unroll 3
  for (int c = 0; c < 3; ++c) {
    const __m256i byte = _mm256_and_si256(_mm256_srli_epi32(entry, 8 * c), _mm256_set1_epi32(0xFF));
    out[c].byte = _mm256_mask_mov_epi32(out[c].byte, grey, byte);
    out[c].undecided = static_cast<__mmask8>(out[c].undecided & ~grey);
  }
}

// Writes the bytes of eight 3-byte pixels (model-order components) to `dst` in
// the layout `Order`: 24 bytes, nothing past them. Returns the pixels with a
// byte that is not decided, one bit per pixel.
template <PixelOrder Order>
RX_TARGET_AVX512 RX_KERNEL_INLINE unsigned Store3(const Bytes8 (&v)[3], uint8_t* dst) {
  const __m256i bytes = wide::detail::PackBytes(v[0].byte, v[1].byte, v[2].byte);
  const __m256i order = _mm256_broadcastsi128_si256(wide::detail::Load16(
      Order == PixelOrder::kModel ? wide::detail::kInterleaveModel : wide::detail::kInterleaveReversed));
  wide::Store24(_mm256_shuffle_epi8(bytes, order), dst);
  return static_cast<unsigned>(v[0].undecided | v[1].undecided | v[2].undecided);
}

// The span loop, as wide::WideSpan for a kernel that recomputes its undecided
// pixels at once (Block, Exact, kInBytes and kOutBytes as there), compiled for
// AVX-512.
template <class Kernel>
RX_TARGET_AVX512 void WideSpan(const uint8_t* src, uint8_t* dst, size_t pixels) {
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
  } else {
    for (; p + 8 <= pixels; p += 8) {
      for (unsigned redo = kernel.Block(src + p * kIn, dst + p * kOut); redo != 0; redo &= redo - 1) {
        const size_t k = p + static_cast<unsigned>(__builtin_ctz(redo));
        kernel.Exact(src + k * kIn, dst + k * kOut);
      }
    }
  }
  const size_t rest = pixels - p;
  if (rest == 0) return;
  alignas(32) uint8_t out[8 * 4];
  std::memset(in, 0, sizeof in);
  std::memcpy(in, src + p * kIn, rest * kIn);
  for (unsigned redo = kernel.Block(in, out) & ((1u << rest) - 1); redo != 0; redo &= redo - 1) {
    const unsigned k = static_cast<unsigned>(__builtin_ctz(redo));
    kernel.Exact(in + k * kIn, out + k * kOut);
  }
  std::memcpy(dst + p * kOut, out, rest * kOut);
}

}  // namespace rx::kernels::wide_vl

#endif  // RX_SIMD_X86
