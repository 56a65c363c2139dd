// How each model's components are stored in bytes: a scale s and an offset o per
// component.
//
//   decode: component = (byte / 255) × s + o          (division first)
//   encode: byte = truncate(clamp((component − o) × 255 / s, 0, 255))
//                                                     (multiplication by 255 first)
//
// Decoding is a lookup in a 256-entry table per distinct (s, o), built at compile
// time with the same double operations, so each entry is exactly the double the
// formula gives at run time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "color/model.h"
#include "color/select.h"

namespace rx::color {

struct ByteScale {
  double scale;
  double offset;
};

// The distinct encodings; many components share the plain 0..1 one.
enum class ScaleId : uint8_t {
  kUnit,   // (1, 0): RGB, CMY, CMYK, S, I, V, L, a, luma, XYZ Y
  kHue,    // (360, 0): byte 255 is exactly 360 degrees
  kLabB,   // (1.389, 0): normalised b up to 1 fits in bytes up to 183
  kXyzX,   // (0.9807, 0): X of white
  kXyzZ,   // (1.18232, 0): Z of white
  kYiqI,   // (1.1914, −0.5957)
  kYiqQ,   // (1.0452, −0.5226)
  kYuvU,   // (0.872, −0.436)
  kYuvV,   // (1.23, −0.615)
};
inline constexpr size_t kScaleIdCount = 9;

inline constexpr ByteScale kByteScales[kScaleIdCount] = {
    {1.0, 0.0},     {360.0, 0.0},     {1.389, 0.0},  {0.9807, 0.0}, {1.18232, 0.0},
    {1.1914, -0.5957}, {1.0452, -0.5226}, {0.872, -0.436}, {1.23, -0.615},
};

// The encoding of component `component` (0..2, or 0..3 for CMYK) of model `m`.
constexpr ScaleId ScaleIdOf(Model m, size_t component) {
  switch (m) {
    case Model::kHSI:
    case Model::kHSV:
      return component == 0 ? ScaleId::kHue : ScaleId::kUnit;
    case Model::kLAB:
      return component == 2 ? ScaleId::kLabB : ScaleId::kUnit;
    case Model::kXYZ:
      return component == 0 ? ScaleId::kXyzX : component == 2 ? ScaleId::kXyzZ : ScaleId::kUnit;
    case Model::kYIQ:
      return component == 1 ? ScaleId::kYiqI : component == 2 ? ScaleId::kYiqQ : ScaleId::kUnit;
    case Model::kYUV:
      return component == 1 ? ScaleId::kYuvU : component == 2 ? ScaleId::kYuvV : ScaleId::kUnit;
    case Model::kRGB:
    case Model::kCMY:
    case Model::kCMYK:
      return ScaleId::kUnit;
  }
  return ScaleId::kUnit;
}

constexpr ByteScale Encoding(Model m, size_t component) {
  return kByteScales[static_cast<size_t>(ScaleIdOf(m, component))];
}

using DecodeTable = std::array<double, 256>;

namespace detail {

constexpr DecodeTable MakeDecodeTable(ByteScale e) {
  DecodeTable t{};
  for (int b = 0; b < 256; ++b) t[static_cast<size_t>(b)] = (b / 255.0) * e.scale + e.offset;
  return t;
}

constexpr std::array<DecodeTable, kScaleIdCount> MakeDecodeTables() {
  std::array<DecodeTable, kScaleIdCount> tables{};
  for (size_t i = 0; i < kScaleIdCount; ++i) tables[i] = MakeDecodeTable(kByteScales[i]);
  return tables;
}

}  // namespace detail

inline constexpr std::array<DecodeTable, kScaleIdCount> kDecodeTables = detail::MakeDecodeTables();

constexpr const DecodeTable& DecodeTableOf(Model m, size_t component) {
  return kDecodeTables[static_cast<size_t>(ScaleIdOf(m, component))];
}

constexpr double DecodeComponent(Model m, size_t component, uint8_t byte) {
  return DecodeTableOf(m, component)[byte];
}

// A value already in byte units, clamped to 0..255 and truncated: +inf gives 255,
// and −inf and NaN give 0 (NaN fails `v > 0`), so no NaN, infinity or
// out-of-range value ever reaches the integer conversion. The limits are applied
// branch-free (see select.h).
constexpr uint8_t ClampTruncateByte(double v) {
  const double clamped = Select(v > 0.0, Select(v < 255.0, v, 255.0), 0.0);
  return static_cast<uint8_t>(static_cast<int>(clamped));
}

constexpr uint8_t EncodeComponent(double component, ByteScale e) {
  return ClampTruncateByte((component - e.offset) * 255.0 / e.scale);
}

constexpr uint8_t EncodeComponent(Model m, size_t component, double value) {
  return EncodeComponent(value, Encoding(m, component));
}

}  // namespace rx::color
