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
// take the plain step itself.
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
    wide16::Bytes16 bytes[3];
#pragma GCC unroll 3
    for (int j = 0; j < 3; ++j) {
      // Left as loops, the results would go through the stack.
      __m512 sum = raised_[j];
#pragma GCC unroll 3
      for (int k = 0; k < 3; ++k) sum = _mm512_fmadd_ps(weight_[j][k], x[k], sum);
      bytes[j] = From == kRgbId ? wide16::FromRaisedUnits(sum, map.rows[j].bound)
                                : wide16::FromRaisedUnitsWithinRange(sum, map.rows[j].bound);
    }
    if constexpr (From == kRgbId) wide16::TakeGreys(px, greys_, bytes);
    return wide16::Store3<Order>(bytes, out);
  }

  RX_TARGET_AVX512 void Exact(const uint8_t* src, uint8_t* dst) const {
    ConvertStoredPixel<From, To, Order>(src, dst);
  }

 private:
  __m512 weight_[3][3];
  __m512 raised_[3];
  const uint32_t* greys_ = From == kRgbId ? GreyResults<From, To>().data() : nullptr;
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
