// The 72 per-pixel conversions between the nine models, as inline functions with
// the export names and forms:
//
//   uint8_t* XtoY(uint8_t* out, const uint8_t* in)   64 forms: 3 bytes out
//   uint32_t XtoCMYK(const uint8_t* in)              8 forms: C | M << 8 | Y << 16 | K << 24
//
// `in` holds 3 bytes (4 for a CMYK source) in model order. None of them checks
// its arguments; `out` may alias `in` (the whole source is read first).
//
// All of them are built from one route through RGB: decode the source bytes,
// the source's to-RGB step, the target's from-RGB step, encode the target bytes.
// No clamping happens between the steps beyond what the to-RGB step itself does,
// so YIQ, YUV, CMYK and HSI sources can hand components outside 0..1 to the
// second step. Eight pairs work on bytes alone instead (the first branches of
// Convert and ConvertToCmyk).
#pragma once

#include <array>
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <utility>

#include "color/encoding.h"
#include "color/formulas.h"
#include "color/model.h"

namespace rx::color {

// ---- Route primitives ------------------------------------------------------------

namespace detail {

using TripleKernel = double* (*)(const double*, double*);

inline double* CopyTriple(const double* in, double* out) {
  const double a = in[0], b = in[1], c = in[2];
  out[0] = a;
  out[1] = b;
  out[2] = c;
  return out;
}

// CMY and RGB are each other's complement, in both directions.
inline double* ComplementTriple(const double* in, double* out) {
  const double a = in[0], b = in[1], c = in[2];
  out[0] = 1.0 - a;
  out[1] = 1.0 - b;
  out[2] = 1.0 - c;
  return out;
}

// CMYK (4 components) to RGB: 1 − (C + K) and so on, not clamped.
inline double* CMYKtoRGBStep(const double* in, double* out) {
  const double c = in[0], m = in[1], y = in[2], k = in[3];
  out[0] = 1.0 - (c + k);
  out[1] = 1.0 - (m + k);
  out[2] = 1.0 - (y + k);
  return out;
}

// RGB to CMYK (4 components): complement, then take the smallest ink as black.
inline double* RGBtoCMYKStep(const double* in, double* out) {
  const double c = 1.0 - in[0], m = 1.0 - in[1], y = 1.0 - in[2];
  const double k = Min3(c, m, y);
  out[0] = c - k;
  out[1] = m - k;
  out[2] = y - k;
  out[3] = k;
  return out;
}

struct ModelSteps {
  TripleKernel to_rgb;
  TripleKernel from_rgb;
};

// Indexed by Model.
inline constexpr ModelSteps kModelSteps[kModelCount] = {
    {CopyTriple, CopyTriple},              // RGB
    {ComplementTriple, ComplementTriple},  // CMY
    {CMYKtoRGBStep, RGBtoCMYKStep},        // CMYK
    {HSItoRGBKernel, RGBtoHSIKernel},      // HSI
    {HSVtoRGBKernel, RGBtoHSVKernel},      // HSV
    {LABtoRGBKernel, RGBtoLABKernel},      // LAB
    {XYZtoRGBKernel, RGBtoXYZKernel},      // XYZ
    {YIQtoRGBKernel, RGBtoYIQKernel},      // YIQ
    {YUVtoRGBKernel, RGBtoYUVKernel},      // YUV
};

constexpr const ModelSteps& StepsOf(Model m) { return kModelSteps[static_cast<size_t>(m)]; }

// Unrolled over the components at compile time, so that each component's table
// and scale are constants (a division by a scale of 1 then disappears, exactly)
// and the components stay in registers.
template <Model M, size_t... I>
inline void DecodePixel(const uint8_t* in, double* components, std::index_sequence<I...>) {
  ((components[I] = DecodeTableOf(M, I)[in[I]]), ...);
}

template <Model M, size_t... I>
inline void EncodePixel(const double* components, uint8_t* out, std::index_sequence<I...>) {
  ((out[I] = EncodeComponent(M, I, components[I])), ...);
}

template <Model M>
using ComponentIndices = std::make_index_sequence<ComponentCount(M)>;

inline uint32_t PackCmyk(uint32_t c, uint32_t m, uint32_t y, uint32_t k) {
  return c | m << 8 | y << 16 | k << 24;
}

// The terms of LABtoRGBKernel that depend on one LAB byte each, computed from the
// decoded bytes exactly as the kernel computes them: this saves one cube and
// three divisions per pixel. Built at first use (a function-local static, so
// thread-safe); pow is not evaluated at compile time, where its rounding could
// differ from the run-time one the kernel uses.
struct LabByteTerms {
  std::array<double, 256> fy;       // by L byte
  std::array<double, 256> y;        // fy³, by L byte
  std::array<double, 256> shift_a;  // by a byte
  std::array<double, 256> shift_b;  // by b byte
};

inline const LabByteTerms& LabTermsByByte() {
  static const LabByteTerms terms = [] {
    LabByteTerms t{};
    for (size_t b = 0; b < 256; ++b) {
      t.fy[b] = LabFyOfL(DecodeTableOf(Model::kLAB, 0)[b]);
      t.y[b] = ExactCube(t.fy[b]);
      t.shift_a[b] = LabShiftOfA(DecodeTableOf(Model::kLAB, 1)[b]);
      t.shift_b[b] = LabShiftOfB(DecodeTableOf(Model::kLAB, 2)[b]);
    }
    return t;
  }();
  return terms;
}

// The hue-only parts of HSItoRGBKernel and HSVtoRGBKernel by hue byte (plain
// arithmetic, so evaluated at compile time with the run-time rounding).
inline constexpr std::array<HsiRamps, 256> kHsiRampsByHueByte = [] {
  std::array<HsiRamps, 256> t{};
  for (size_t b = 0; b < 256; ++b) t[b] = HsiRampsOf(DecodeTableOf(Model::kHSI, 0)[b]);
  return t;
}();

inline constexpr std::array<HsvSextant, 256> kHsvSextantByHueByte = [] {
  std::array<HsvSextant, 256> t{};
  for (size_t b = 0; b < 256; ++b) t[b] = HsvSextantOf(DecodeTableOf(Model::kHSV, 0)[b]);
  return t;
}();

}  // namespace detail

// Source bytes of model M to RGB doubles (steps 1 and 2 of the route). LAB, HSI
// and HSV look up the parts of their kernels that depend on one byte; the rest
// of the kernel runs as usual, so the doubles are the kernel's own.
template <Model M>
inline double* ToRgb(const uint8_t* in, double* rgb) {
  if constexpr (M == Model::kLAB) {
    const detail::LabByteTerms& t = detail::LabTermsByByte();
    return LabTermsToRgb(t.fy[in[0]], t.y[in[0]], t.shift_a[in[1]], t.shift_b[in[2]], rgb);
  } else if constexpr (M == Model::kHSI) {
    return HsiRampsToRgb(detail::kHsiRampsByHueByte[in[0]], DecodeTableOf(M, 1)[in[1]],
                         DecodeTableOf(M, 2)[in[2]], rgb);
  } else if constexpr (M == Model::kHSV) {
    return HsvSextantToRgb(detail::kHsvSextantByHueByte[in[0]], DecodeTableOf(M, 1)[in[1]],
                           DecodeTableOf(M, 2)[in[2]], rgb);
  } else {
    double components[4];
    detail::DecodePixel<M>(in, components, detail::ComponentIndices<M>{});
    return detail::StepsOf(M).to_rgb(components, rgb);
  }
}

// RGB doubles to the bytes of model M (steps 3 and 4). For CMYK `out` gets 4 bytes.
template <Model M>
inline uint8_t* FromRgb(const double* rgb, uint8_t* out) {
  double components[4];
  detail::StepsOf(M).from_rgb(rgb, components);
  detail::EncodePixel<M>(components, out, detail::ComponentIndices<M>{});
  return out;
}

// ---- Byte helper for the CMYK targets ------------------------------------------------

// K = the smallest of the three inks; the result holds C − K, M − K, Y − K, K.
inline uint32_t CmykFromInks(uint8_t c, uint8_t m, uint8_t y) {
  uint8_t k = c;
  if (m < k) k = m;
  if (y < k) k = y;
  return detail::PackCmyk(static_cast<uint8_t>(c - k), static_cast<uint8_t>(m - k),
                          static_cast<uint8_t>(y - k), k);
}

// ---- The general forms -------------------------------------------------------------

template <Model From, Model To>
inline uint8_t* Convert(uint8_t* out, const uint8_t* in) {
  static_assert(From != To, "no conversion from a model to itself");
  static_assert(To != Model::kCMYK, "CMYK targets return their pixel by value");
  if constexpr ((From == Model::kCMY && To == Model::kRGB) ||
                (From == Model::kRGB && To == Model::kCMY)) {
    const uint8_t a = in[0], b = in[1], c = in[2];
    out[0] = static_cast<uint8_t>(255 - a);
    out[1] = static_cast<uint8_t>(255 - b);
    out[2] = static_cast<uint8_t>(255 - c);
    return out;
  } else if constexpr (From == Model::kCMYK && (To == Model::kCMY || To == Model::kRGB)) {
    // Each ink sum is the byte sum, limited to 255 (full ink): more ink never
    // gives a lighter colour. Pixels made by the byte forms RGBtoCMYK / CMYtoCMYK
    // never exceed 255; CMYK made from out-of-gamut colours through the double
    // forms, and inks scaled up by the CMYK levels adjustment, can.
    const unsigned k = in[3];
    const uint8_t sums[3] = {static_cast<uint8_t>(std::min(in[0] + k, 255u)),
                             static_cast<uint8_t>(std::min(in[1] + k, 255u)),
                             static_cast<uint8_t>(std::min(in[2] + k, 255u))};
    for (size_t i = 0; i < 3; ++i) {
      out[i] = To == Model::kCMY ? sums[i] : static_cast<uint8_t>(255 - sums[i]);
    }
    return out;
  } else if constexpr (From == Model::kCMY && (To == Model::kYIQ || To == Model::kYUV)) {
    // These two complement the bytes and reuse the RGB form; the other CMY sources
    // take R = 1 − C/255 in doubles, which differs from (255 − C)/255 in the last
    // bit for some bytes.
    const uint8_t rgb[3] = {static_cast<uint8_t>(255 - in[0]), static_cast<uint8_t>(255 - in[1]),
                            static_cast<uint8_t>(255 - in[2])};
    return Convert<Model::kRGB, To>(out, rgb);
  } else {
    double rgb[3] = {0.0, 0.0, 0.0};  // HSV leaves it untouched for a hue outside 0..360
    ToRgb<From>(in, rgb);
    return FromRgb<To>(rgb, out);
  }
}

template <Model From>
inline uint32_t ConvertToCmyk(const uint8_t* in) {
  static_assert(From != Model::kCMYK, "no conversion from a model to itself");
  if constexpr (From == Model::kCMY) {
    return CmykFromInks(in[0], in[1], in[2]);
  } else if constexpr (From == Model::kRGB) {
    return CmykFromInks(static_cast<uint8_t>(255 - in[0]), static_cast<uint8_t>(255 - in[1]),
                        static_cast<uint8_t>(255 - in[2]));
  } else {
    double rgb[3] = {0.0, 0.0, 0.0};  // HSV leaves it untouched for a hue outside 0..360
    ToRgb<From>(in, rgb);
    uint8_t cmyk[4];
    FromRgb<Model::kCMYK>(rgb, cmyk);
    return detail::PackCmyk(cmyk[0], cmyk[1], cmyk[2], cmyk[3]);
  }
}

// ---- The 72 named conversions ----------------------------------------------------
// X(FROM, TO) for every pair with a 3-byte result, then every pair with CMYK result.
#define RX_COLOR_PIXEL3_PAIRS(X)                                                              \
  X(CMYK, CMY) X(CMYK, HSI) X(CMYK, HSV) X(CMYK, LAB) X(CMYK, RGB) X(CMYK, XYZ) X(CMYK, YIQ)  \
  X(CMYK, YUV)                                                                                 \
  X(CMY, HSI) X(CMY, HSV) X(CMY, LAB) X(CMY, RGB) X(CMY, XYZ) X(CMY, YIQ) X(CMY, YUV)         \
  X(HSI, CMY) X(HSI, HSV) X(HSI, LAB) X(HSI, RGB) X(HSI, XYZ) X(HSI, YIQ) X(HSI, YUV)         \
  X(HSV, CMY) X(HSV, HSI) X(HSV, LAB) X(HSV, RGB) X(HSV, XYZ) X(HSV, YIQ) X(HSV, YUV)         \
  X(LAB, CMY) X(LAB, HSI) X(LAB, HSV) X(LAB, RGB) X(LAB, XYZ) X(LAB, YIQ) X(LAB, YUV)         \
  X(RGB, CMY) X(RGB, HSI) X(RGB, HSV) X(RGB, LAB) X(RGB, XYZ) X(RGB, YIQ) X(RGB, YUV)         \
  X(XYZ, CMY) X(XYZ, HSI) X(XYZ, HSV) X(XYZ, LAB) X(XYZ, RGB) X(XYZ, YIQ) X(XYZ, YUV)         \
  X(YIQ, CMY) X(YIQ, HSI) X(YIQ, HSV) X(YIQ, LAB) X(YIQ, RGB) X(YIQ, XYZ) X(YIQ, YUV)         \
  X(YUV, CMY) X(YUV, HSI) X(YUV, HSV) X(YUV, LAB) X(YUV, RGB) X(YUV, XYZ) X(YUV, YIQ)

#define RX_COLOR_CMYK_SOURCES(X) X(CMY) X(HSI) X(HSV) X(LAB) X(RGB) X(XYZ) X(YIQ) X(YUV)

#define RX_COLOR_DEFINE_PIXEL3(FROM, TO)                              \
  inline uint8_t* FROM##to##TO(uint8_t* out, const uint8_t* in) {     \
    return Convert<Model::k##FROM, Model::k##TO>(out, in);            \
  }
#define RX_COLOR_DEFINE_TO_CMYK(FROM) \
  inline uint32_t FROM##toCMYK(const uint8_t* in) { return ConvertToCmyk<Model::k##FROM>(in); }

RX_COLOR_PIXEL3_PAIRS(RX_COLOR_DEFINE_PIXEL3)
RX_COLOR_CMYK_SOURCES(RX_COLOR_DEFINE_TO_CMYK)

#undef RX_COLOR_DEFINE_PIXEL3
#undef RX_COLOR_DEFINE_TO_CMYK

// ---- Black generation with under-colour removal -------------------------------------

// RGB bytes to the complements of the ink amounts (255 = no ink): C, M, Y, K in
// the returned word from the least significant byte up.
inline uint32_t RGBtoCMYKUcr(const uint8_t* in) {
  const double c = 1.0 - in[0] / 255.0;
  const double m = 1.0 - in[1] / 255.0;
  const double y = 1.0 - in[2] / 255.0;
  const double n = detail::Min3(c, m, y);
  const double k = n < 0.3 ? 0.0 : (n - 0.3) * 0.9 / 0.7;
  const double ucr = 0.1 * n;
  const auto complement_byte = [](double ink) {
    return static_cast<uint32_t>(255.0 * (1.0 - detail::Clamp01(ink)));
  };
  return detail::PackCmyk(complement_byte(c - ucr), complement_byte(m - ucr),
                          complement_byte(y - ucr), complement_byte(k));
}

// Ink amounts C, M, Y, K (not complements) back to an RGB estimate.
inline uint8_t* CMYKUcrtoRGB(uint8_t* out, const uint8_t* cmyk) {
  const double c = cmyk[0] / 255.0;
  const double m = cmyk[1] / 255.0;
  const double y = cmyk[2] / 255.0;
  const double k = cmyk[3] / 255.0;
  // 0.1 × the smallest ink that black generation maps to k: 0.27/0.7 and 0.9/0.7.
  const double removed = ((k + 0.3857142857142858) / 1.2857142857142858) * 0.1;
  const auto rgb_byte = [removed](double ink) {
    return static_cast<uint8_t>(255.0 * (1.0 - detail::Clamp01(ink + removed)));
  };
  out[0] = rgb_byte(c);
  out[1] = rgb_byte(m);
  out[2] = rgb_byte(y);
  return out;
}

// ---- Choosing a conversion at run time ---------------------------------------------

using Pixel3Fn = uint8_t* (*)(uint8_t*, const uint8_t*);
using PixelToCmykFn = uint32_t (*)(const uint8_t*);

namespace detail {

using Pixel3Table = std::array<std::array<Pixel3Fn, kModelCount>, kModelCount>;

constexpr Pixel3Table MakePixel3Table() {
  Pixel3Table table{};
#define RX_COLOR_TABLE_ENTRY(FROM, TO) \
  table[static_cast<size_t>(Model::k##FROM)][static_cast<size_t>(Model::k##TO)] = &FROM##to##TO;
  RX_COLOR_PIXEL3_PAIRS(RX_COLOR_TABLE_ENTRY)
#undef RX_COLOR_TABLE_ENTRY
  return table;
}

constexpr std::array<PixelToCmykFn, kModelCount> MakeToCmykTable() {
  std::array<PixelToCmykFn, kModelCount> table{};
#define RX_COLOR_TABLE_ENTRY(FROM) table[static_cast<size_t>(Model::k##FROM)] = &FROM##toCMYK;
  RX_COLOR_CMYK_SOURCES(RX_COLOR_TABLE_ENTRY)
#undef RX_COLOR_TABLE_ENTRY
  return table;
}

inline constexpr Pixel3Table kPixel3Table = MakePixel3Table();
inline constexpr std::array<PixelToCmykFn, kModelCount> kToCmykTable = MakeToCmykTable();

}  // namespace detail

// The 3-byte conversion from `from` to `to`; null when `to` is CMYK or equals `from`.
constexpr Pixel3Fn PixelConverter(Model from, Model to) {
  return detail::kPixel3Table[static_cast<size_t>(from)][static_cast<size_t>(to)];
}

// The conversion from `from` to CMYK; null for a CMYK source.
constexpr PixelToCmykFn CmykConverter(Model from) {
  return detail::kToCmykTable[static_cast<size_t>(from)];
}

}  // namespace rx::color
