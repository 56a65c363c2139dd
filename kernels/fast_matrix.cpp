// Fast spans between RGB and the models whose components are sums of products
// of the other model's components (YUV, YIQ, XYZ). Through the byte encodings
// each result byte is the truncation of an affine function of the three source
// bytes: e = w0 x0 + w1 x1 + w2 x2 + c in byte units. It is evaluated in floats,
// eight pixels at a time, and bracketed by a bound on its error.
//
// Error of the float evaluation against the exact affine value: each weight is
// rounded once to float (relative 2^-24), and each of the three products and
// three sums once more, so the error is below 5 × 2^-24 × S with
// S = Σ|w| × 255 + |c|, the largest magnitude a partial result reaches. The
// plain double evaluation lies within 2^-40 × S of the same exact value. The
// bound used is 6 × 2^-24 × S (with the rounding of the raised constant, one
// unit, inside it). The weights are scaled to units of the estimate (2^16 per
// byte step), which is exact.
//
// Values that are exactly on a truncation step in exact arithmetic are left to
// the double evaluation: the luma of a grey, 0.587 + 0.299 + 0.114 times its
// byte, is one of them, and so are X and Z of a grey. A source pixel that is
// grey takes its bytes from a table of the 256 greys; other undecided pixels
// take the plain step itself (at the AVX-512 level eight at a time, with the
// plain step's double operations in 512-bit registers).
#include "kernels/fast_span_kernels.h"
#include "kernels/wide16_lanes.h"
#include "kernels/wide_lanes.h"

#if RX_SIMD_X86

#include <array>
#include <cmath>

#include "color/encoding.h"
#include "kernels/color_spaces.h"
#include "kernels/grey_results.h"
#include "kernels/pixel_step.h"
#include "kernels/span_by_order.h"

namespace rx::kernels {

namespace {

// e = w0 x0 + w1 x1 + w2 x2 + c in units, within `bound` units; `raised` is
// c + bound, the constant the span adds (see FromRaisedUnits).
struct AffineRow {
  float weight[3];
  float raised;
  int32_t bound;
};

struct AffineMap {
  AffineRow rows[3];
};

constexpr double Abs(double v) { return v < 0 ? -v : v; }

// From weights and constant in byte steps.
constexpr AffineRow Row(double w0, double w1, double w2, double c) {
  const double size = (Abs(w0) + Abs(w1) + Abs(w2)) * 255.0 + Abs(c);
  constexpr double u = wide::kUnitsPerByte;
  const int32_t bound = wide::BoundUnits(6.0 * size / 16777216.0);
  return {{static_cast<float>(w0 * u), static_cast<float>(w1 * u), static_cast<float>(w2 * u)},
          static_cast<float>(c * u + bound),
          bound};
}

// A from-RGB row m (weights of R, G, B) into a component encoded as e:
// (m · rgb/255 − o) × 255 / s.
constexpr AffineRow FromRgbRow(double mr, double mg, double mb, color::ByteScale e) {
  return Row(mr / e.scale, mg / e.scale, mb / e.scale, -e.offset * 255.0 / e.scale);
}

// A to-RGB row m over components decoded as (x/255) s + o, times 255.
constexpr AffineRow ToRgbRow(double m0, double m1, double m2, color::ByteScale e0,
                             color::ByteScale e1, color::ByteScale e2) {
  return Row(m0 * e0.scale, m1 * e1.scale, m2 * e2.scale,
             255.0 * (m0 * e0.offset + m1 * e1.offset + m2 * e2.offset));
}

using color::Encoding;
using color::Model;

// The weights of the kernels in formulas.h, by output component.

constexpr AffineMap kRgbToYuv = {{
    FromRgbRow(0.299, 0.587, 0.114, Encoding(Model::kYUV, 0)),
    FromRgbRow(-0.14713, -0.28886, 0.436, Encoding(Model::kYUV, 1)),
    FromRgbRow(0.615, -0.51499, -0.10001, Encoding(Model::kYUV, 2)),
}};
constexpr AffineMap kRgbToYiq = {{
    FromRgbRow(0.299, 0.587, 0.114, Encoding(Model::kYIQ, 0)),
    FromRgbRow(0.595716, -0.274453, -0.321263, Encoding(Model::kYIQ, 1)),
    FromRgbRow(0.211456, -0.522591, 0.311135, Encoding(Model::kYIQ, 2)),
}};
constexpr AffineMap kRgbToXyz = {{
    FromRgbRow(0.6068909, 0.1735011, 0.200348, Encoding(Model::kXYZ, 0)),
    FromRgbRow(0.2989164, 0.586599, 0.1144845, Encoding(Model::kXYZ, 1)),
    FromRgbRow(0.0, 0.0660957, 1.1162243, Encoding(Model::kXYZ, 2)),
}};

template <Model M>
constexpr AffineRow ToRgbRowOf(double m0, double m1, double m2) {
  return ToRgbRow(m0, m1, m2, Encoding(M, 0), Encoding(M, 1), Encoding(M, 2));
}

constexpr AffineMap kYuvToRgb = {{
    ToRgbRowOf<Model::kYUV>(1.0, 0.0, 1.13983),
    ToRgbRowOf<Model::kYUV>(1.0, -0.39465, -0.5806),
    ToRgbRowOf<Model::kYUV>(1.0, 2.03211, 0.0),
}};
constexpr AffineMap kYiqToRgb = {{
    ToRgbRowOf<Model::kYIQ>(1.0, 0.9563, 0.621),
    ToRgbRowOf<Model::kYIQ>(1.0, -0.2721, -0.6474),
    ToRgbRowOf<Model::kYIQ>(1.0, -1.107, 1.7046),
}};
// Clamped to 0..1 before encoding, which the byte clamp does as well.
constexpr AffineMap kXyzToRgb = {{
    ToRgbRowOf<Model::kXYZ>(1.9099961, -0.5324542, -0.2882091),
    ToRgbRowOf<Model::kXYZ>(-0.9846663, 1.999171, -0.0283082),
    ToRgbRowOf<Model::kXYZ>(0.0583056, -0.1183781, 0.8975535),
}};

constexpr const AffineMap& MapOf(uint32_t from, uint32_t to) {
  switch (from == kRgbId ? to : from) {
    case kYuvId: return from == kRgbId ? kRgbToYuv : kYuvToRgb;
    case kYiqId: return from == kRgbId ? kRgbToYiq : kYiqToRgb;
    default: return from == kRgbId ? kRgbToXyz : kXyzToRgb;
  }
}

template <uint32_t From, uint32_t To, PixelOrder Order>
struct MatrixKernel {
  static constexpr size_t kInBytes = 3;
  static constexpr size_t kOutBytes = 3;
  static constexpr bool kDeferExact = false;

  RX_TARGET_AVX2 RX_KERNEL_INLINE unsigned Block(const uint8_t* src, uint8_t* out) const {
    constexpr const AffineMap& map = MapOf(From, To);
    const wide::Pixels8 px = wide::Load3<Order>(src);
    const __m256 x0 = _mm256_cvtepi32_ps(px.c[0]);
    const __m256 x1 = _mm256_cvtepi32_ps(px.c[1]);
    const __m256 x2 = _mm256_cvtepi32_ps(px.c[2]);
    wide::Bytes8 bytes[3];
    // Unrolled, so that the three results stay in registers (left as a loop,
    // they go through the stack, which costs a third of the block's time).
#pragma GCC unroll 3
    for (int j = 0; j < 3; ++j) {
      const AffineRow& row = map.rows[j];
      const __m256 sum = _mm256_add_ps(
          _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(row.weight[0]), x0),
                                      _mm256_mul_ps(_mm256_set1_ps(row.weight[1]), x1)),
                        _mm256_mul_ps(_mm256_set1_ps(row.weight[2]), x2)),
          _mm256_set1_ps(row.raised));
      // Results in RGB are clamped to the ends of the range often enough (black,
      // white, colours outside the RGB cube) for the steps there to matter.
      bytes[j] = From == kRgbId ? wide::FromRaisedUnits(sum, row.bound)
                                : wide::FromRaisedUnitsWithinRange(sum, row.bound);
    }
    if constexpr (From == kRgbId) wide::TakeGreys(px, greys_, bytes);
    return wide::Store3<Order>(bytes, out);
  }

  RX_TARGET_AVX2 void Exact(const uint8_t* src, uint8_t* dst) const {
    ConvertStoredPixel<From, To, Order>(src, dst);
  }

 private:
  const uint32_t* greys_ = From == kRgbId ? GreyResults<From, To>().data() : nullptr;
};

// The plain per-pixel step for eight pixels at once, one pixel per 64-bit lane:
// the same double operations in the same order as the formulas (no fused
// multiply-adds; the core is built without contraction), so each lane's bytes
// are those of the plain step.
namespace exact8 {

using D = __m512d;

RX_TARGET_AVX512 RX_KERNEL_INLINE D K(double v) { return _mm512_set1_pd(v); }
RX_TARGET_AVX512 RX_KERNEL_INLINE D Mul(D a, D b) { return _mm512_mul_pd(a, b); }
RX_TARGET_AVX512 RX_KERNEL_INLINE D Add(D a, D b) { return _mm512_add_pd(a, b); }
RX_TARGET_AVX512 RX_KERNEL_INLINE D Sub(D a, D b) { return _mm512_sub_pd(a, b); }

// Select(v < 0, 0, Select(v > 1, 1, v)).
RX_TARGET_AVX512 RX_KERNEL_INLINE D Clamp01(D v) {
  const D upper = _mm512_mask_blend_pd(_mm512_cmp_pd_mask(v, K(1.0), _CMP_GT_OQ), v, K(1.0));
  return _mm512_mask_blend_pd(_mm512_cmp_pd_mask(v, K(0.0), _CMP_LT_OQ), upper, K(0.0));
}

// EncodeComponent: (c − o) × 255 / s, then Select(v > 0, Select(v < 255, v,
// 255), 0) truncated. A zero offset and a unit scale change no value.
RX_TARGET_AVX512 RX_KERNEL_INLINE __m256i Encode(D c, color::ByteScale e) {
  D v = e.offset != 0.0 ? Sub(c, K(e.offset)) : c;
  v = Mul(v, K(255.0));
  if (e.scale != 1.0) v = _mm512_div_pd(v, K(e.scale));
  const D below = _mm512_mask_blend_pd(_mm512_cmp_pd_mask(v, K(255.0), _CMP_LT_OQ), K(255.0), v);
  const D clamped = _mm512_maskz_mov_pd(_mm512_cmp_pd_mask(v, K(0.0), _CMP_GT_OQ), below);
  return _mm512_maskz_cvttpd_epi32(0xFF, clamped);
}

// The formulas of color/formulas.h for the pair, on decoded components.
template <uint32_t From, uint32_t To>
RX_TARGET_AVX512 RX_KERNEL_INLINE void Rows(const D (&in)[3], D (&out)[3]) {
  if constexpr (From == kRgbId) {
    const D r = in[0], g = in[1], b = in[2];
    if constexpr (To == kXyzId) {
      out[0] = Add(Add(Mul(K(0.6068909), r), Mul(K(0.1735011), g)), Mul(K(0.200348), b));
      out[1] = Add(Add(Mul(K(0.2989164), r), Mul(K(0.586599), g)), Mul(K(0.1144845), b));
      out[2] = Add(Mul(K(0.0660957), g), Mul(K(1.1162243), b));
    } else {
      out[0] = Add(Add(Mul(K(0.587), g), Mul(K(0.299), r)), Mul(K(0.114), b));
      if constexpr (To == kYiqId) {
        out[1] = Sub(Sub(Mul(K(0.595716), r), Mul(K(0.274453), g)), Mul(K(0.321263), b));
        out[2] = Add(Sub(Mul(K(0.211456), r), Mul(K(0.522591), g)), Mul(K(0.311135), b));
      } else {
        out[1] = Sub(Mul(K(0.436), b), Add(Mul(K(0.14713), r), Mul(K(0.28886), g)));
        out[2] = Sub(Sub(Mul(K(0.615), r), Mul(K(0.51499), g)), Mul(K(0.10001), b));
      }
    }
  } else if constexpr (From == kXyzId) {
    const D x = in[0], y = in[1], z = in[2];
    out[0] = Clamp01(Sub(Sub(Mul(K(1.9099961), x), Mul(K(0.5324542), y)), Mul(K(0.2882091), z)));
    out[1] = Clamp01(Sub(Sub(Mul(K(1.999171), y), Mul(K(0.9846663), x)), Mul(K(0.0283082), z)));
    out[2] = Clamp01(Add(Sub(Mul(K(0.0583056), x), Mul(K(0.1183781), y)), Mul(K(0.8975535), z)));
  } else if constexpr (From == kYiqId) {
    const D y = in[0], i = in[1], q = in[2];
    out[0] = Add(Add(Mul(K(0.9563), i), y), Mul(K(0.621), q));
    out[1] = Sub(Sub(y, Mul(K(0.2721), i)), Mul(K(0.6474), q));
    out[2] = Add(Sub(y, Mul(K(1.107), i)), Mul(K(1.7046), q));
  } else {
    const D y = in[0], u = in[1], v = in[2];
    out[0] = Add(Mul(K(1.13983), v), y);
    out[1] = Sub(Sub(y, Mul(K(0.39465), u)), Mul(K(0.5806), v));
    out[2] = Add(Mul(K(2.03211), u), y);
  }
}

// The pixels `pixels[0..count)` from src to dst, eight at a time.
template <uint32_t From, uint32_t To, PixelOrder Order>
RX_TARGET_AVX512 RX_KERNEL_INLINE void Pixels(const uint8_t* src, uint8_t* dst, const size_t* pixels, size_t count) {
  constexpr color::Model from = SpaceOf(From).model;
  constexpr color::Model to = SpaceOf(To).model;
  for (size_t first = 0; first < count; first += 8) {
    const size_t n = count - first < 8 ? count - first : 8;
    alignas(32) int32_t bytes[3][8] = {};
    for (size_t l = 0; l < n; ++l) {
      const uint8_t* pixel = src + 3 * pixels[first + l];
      for (size_t c = 0; c < 3; ++c) bytes[c][l] = pixel[Order == PixelOrder::kModel ? c : 2 - c];
    }
    D in[3], out[3];
#pragma GCC unroll 3
    for (size_t c = 0; c < 3; ++c) {
      in[c] = _mm512_mask_i32gather_pd(
          _mm512_setzero_pd(), 0xFF, _mm256_load_si256(reinterpret_cast<const __m256i*>(bytes[c])),
          color::DecodeTableOf(from, c).data(), 8);
    }
    Rows<From, To>(in, out);
#pragma GCC unroll 3
    for (size_t c = 0; c < 3; ++c) {
      _mm256_store_si256(reinterpret_cast<__m256i*>(bytes[c]), Encode(out[c], color::Encoding(to, c)));
    }
    for (size_t l = 0; l < n; ++l) {
      uint8_t* pixel = dst + 3 * pixels[first + l];
      for (size_t c = 0; c < 3; ++c) {
        pixel[Order == PixelOrder::kModel ? c : 2 - c] = static_cast<uint8_t>(bytes[c][l]);
      }
    }
  }
}

}  // namespace exact8

// Z of RGB depends on G and B alone, with weights that sum to the scale of its
// encoding: where G = B its value lies on a step, left undecided by any
// estimate. Entry v: Z's byte for G = B = v by the plain step, as an estimate in
// units (the byte in the high word, a low word that leaves it decided).
inline const std::array<uint32_t, 256>& ZOfEqualGreenBlue() {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t v = 0; v < 256; ++v) {
      const uint8_t rgb[3] = {0, uint8_t(v), uint8_t(v)};
      uint8_t xyz[3] = {};
      ConvertPixel<kRgbId, kXyzId>(rgb, xyz);
      t[v] = uint32_t{xyz[2]} << 16 | 0x8000u;
    }
    return t;
  }();
  return table;
}

// The same sums at the AVX-512 level, sixteen pixels in 512-bit registers, the
// weights and constants set once per span and kept in registers across the
// loop, and each sum as three fused multiply-adds, w2 x2 + (w1 x1 + (w0 x0 +
// raised)). Each of them rounds once, and the rounded weights once, so the
// error of the estimate stays below 4 × 2^-24 × S, inside the bound of the
// separate products and sums above.
template <uint32_t From, uint32_t To, PixelOrder Order>
struct MatrixKernel16 {
  static constexpr size_t kLanes = 16;
  static constexpr size_t kInBytes = 3;
  static constexpr size_t kOutBytes = 3;

  RX_TARGET_AVX512 MatrixKernel16() {
    constexpr const AffineMap& map = MapOf(From, To);
    for (int j = 0; j < 3; ++j) {
      for (int k = 0; k < 3; ++k) weight_[j][k] = _mm512_set1_ps(map.rows[j].weight[k]);
      raised_[j] = _mm512_set1_ps(map.rows[j].raised);
    }
  }

  RX_TARGET_AVX512 RX_KERNEL_INLINE unsigned Block(const uint8_t* src, uint8_t* out) const {
    constexpr const AffineMap& map = MapOf(From, To);
    const wide16::Pixels16 px = wide16::Load3<Order>(src);
    const __m512 x[3] = {wide16::ToFloat(px.c[0]), wide16::ToFloat(px.c[1]), wide16::ToFloat(px.c[2])};
    __m512i units[3];
    __mmask16 rowUndecided[3];
#pragma GCC unroll 3
    for (int j = 0; j < 3; ++j) {
      // Left as loops, the results would go through the stack.
      __m512 sum = raised_[j];
#pragma GCC unroll 3
      for (int k = 0; k < 3; ++k) {
        // A zero weight adds nothing exactly.
        if (map.rows[j].weight[k] != 0.0f) sum = _mm512_fmadd_ps(weight_[j][k], x[k], sum);
      }
      // The truncated estimate's high word is its byte, stored saturated to
      // 0..255. From RGB every plain value lies less than half a step below 0
      // and below 256 steps.
      units[j] = wide16::TruncateToInt(sum);
      rowUndecided[j] = wide16::UndecidedUnits(units[j], wide16::UndecidedStep(map.rows[j].bound));
    }
    __mmask16 undecided = rowUndecided[0] | rowUndecided[1] | rowUndecided[2];
    if constexpr (From != kRgbId) {
      // Results in RGB are clamped to the ends of the range often (black,
      // white, colours outside the RGB cube): only the steps between bytes 0 and
      // 255 leave a byte undecided, not those at or below 0 and above 255 (an
      // estimate with byte 1 to 255 in its high word).
      if (undecided != 0) {
        __mmask16 inside = 0;
#pragma GCC unroll 3
        for (int j = 0; j < 3; ++j) {
          const __mmask16 low =
              wide16::UndecidedUnits(units[j], wide16::UndecidedStep(map.rows[j].bound));
          inside |= _mm512_mask_cmplt_epi32_mask(
              _mm512_mask_cmpgt_epi32_mask(low, units[j], _mm512_set1_epi32(0xFFFF)), units[j],
              _mm512_set1_epi32(256 << 16));
        }
        undecided = inside;
      }
    }
    // The values of a grey lie on steps, so the estimate leaves greys
    // undecided (and where it decides one, its bytes are right): only blocks
    // with undecided pixels look greys up.
    if constexpr (From == kRgbId) {
      if (undecided != 0) {
        if constexpr (To == kXyzId) {
          const __mmask16 equal = _mm512_mask_cmpeq_epi32_mask(rowUndecided[2], px.c[1], px.c[2]);
          if (equal != 0) {
            units[2] = _mm512_mask_i32gather_epi32(units[2], equal, px.c[1], zOfEqual_, 4);
            undecided = rowUndecided[0] | rowUndecided[1] |
                        static_cast<__mmask16>(rowUndecided[2] & ~equal);
          }
        }
        wide16::TakeGreyUnits(px, greys_, units, undecided);
      }
    }
    wide16::StoreUnits3<Order>(units, out);
    return undecided;
  }

  RX_TARGET_AVX512 void Exact(const uint8_t* src, uint8_t* dst) const {
    ConvertStoredPixel<From, To, Order>(src, dst);
  }

  // The undecided pixels are few and far between: handled at once, each would
  // stall the block loop on a mispredicted branch and a chain of scalar steps,
  // while a batch takes eight at a time in 512-bit registers.
  static constexpr bool kDeferExact = true;

  RX_TARGET_AVX512 void ExactBatch(const uint8_t* src, uint8_t* dst, const size_t* pixels,
                                   size_t count) const {
    exact8::Pixels<From, To, Order>(src, dst, pixels, count);
  }

 private:
  __m512 weight_[3][3];
  __m512 raised_[3];
  const uint32_t* greys_ = From == kRgbId ? GreyResults<From, To>().data() : nullptr;
  const uint32_t* zOfEqual_ =
      From == kRgbId && To == kXyzId ? ZOfEqualGreenBlue().data() : nullptr;
};

// The kernels of a pair by layout alone, as wide::SpanByOrder takes them.
template <uint32_t From, uint32_t To>
struct MatrixKernels {
  template <PixelOrder Order>
  using Eight = MatrixKernel<From, To, Order>;
  template <PixelOrder Order>
  using Sixteen = MatrixKernel16<From, To, Order>;
};

template <uint32_t From, uint32_t To>
SpanFn SpanOf(PixelOrder order) {
  return wide::SpanByOrder<MatrixKernels<From, To>::template Eight>(order);
}

template <uint32_t From, uint32_t To>
SpanFn Span16Of(PixelOrder order) {
  return wide::SpanByOrder<MatrixKernels<From, To>::template Sixteen>(order);
}

using SpanChoice = SpanFn (*)(PixelOrder);

// The span of a pair from one builder per pair, or null for another pair.
template <SpanChoice RgbYuv, SpanChoice RgbYiq, SpanChoice RgbXyz, SpanChoice YuvRgb,
          SpanChoice YiqRgb, SpanChoice XyzRgb>
SpanFn Choose(uint32_t fromId, uint32_t toId, PixelOrder order) {
  if (fromId == kRgbId) {
    switch (toId) {
      case kYuvId: return RgbYuv(order);
      case kYiqId: return RgbYiq(order);
      case kXyzId: return RgbXyz(order);
      default: return nullptr;
    }
  }
  if (toId != kRgbId) return nullptr;
  switch (fromId) {
    case kYuvId: return YuvRgb(order);
    case kYiqId: return YiqRgb(order);
    case kXyzId: return XyzRgb(order);
    default: return nullptr;
  }
}

}  // namespace

SpanFn MatrixSpan(uint32_t fromId, uint32_t toId, PixelOrder order) {
  return Choose<SpanOf<kRgbId, kYuvId>, SpanOf<kRgbId, kYiqId>, SpanOf<kRgbId, kXyzId>,
                SpanOf<kYuvId, kRgbId>, SpanOf<kYiqId, kRgbId>, SpanOf<kXyzId, kRgbId>>(fromId, toId,
                                                                                         order);
}

SpanFn MatrixSpanAvx512(uint32_t fromId, uint32_t toId, PixelOrder order) {
  return Choose<Span16Of<kRgbId, kYuvId>, Span16Of<kRgbId, kYiqId>, Span16Of<kRgbId, kXyzId>,
                Span16Of<kYuvId, kRgbId>, Span16Of<kYiqId, kRgbId>, Span16Of<kXyzId, kRgbId>>(
      fromId, toId, order);
}

}  // namespace rx::kernels

#endif  // RX_SIMD_X86
