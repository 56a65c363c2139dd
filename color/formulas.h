// The double-precision colour formulas between RGB and the other models. Every
// conversion goes through RGB; RGB components lie in 0..1.
//
// Each kernel takes the input triple and writes the output triple, and returns
// `out`. `in` and `out` may be the same array: every input component is read into
// a local before the first output is written.
//
// The exact bits of these results are part of the library's behaviour (the byte
// encodings truncate them), so every product and sum below is written in the order
// it must be evaluated, and this code is built without contraction into fused
// multiply-adds. Do not reorder terms or fold constants by hand.
#pragma once

#include <cmath>
#include <cstdint>

#include "color/exact_cube.h"
#include "color/select.h"

namespace rx::color {

// The cube-root exponent, as a double (not 1.0 / 3.0 computed some other way).
inline constexpr double kCubeRootExponent = 0.3333333333333333;

// Threshold below which the LAB lightness and companding use their linear segment.
inline constexpr double kLabEpsilon = 0.008856;

// Offsets and spans that normalise a* and b* so that the RGB cube lands mostly
// inside 0..1.
inline constexpr double kLabAOffset = 137.71922282212;
inline constexpr double kLabASpan = 233.86238849999802;
inline constexpr double kLabBOffset = 75.141546466834;
inline constexpr double kLabBSpan = 124.610613285093;

namespace detail {

inline double Max3(double a, double b, double c) {
  double m = a;
  if (b > m) m = b;
  if (c > m) m = c;
  return m;
}

inline double Min3(double a, double b, double c) {
  double m = a;
  if (b < m) m = b;
  if (c < m) m = c;
  return m;
}

// 0 below 0, 1 above 1, else v (a NaN passes through), branch-free.
inline double Clamp01(double v) { return Select(v < 0.0, 0.0, Select(v > 1.0, 1.0, v)); }

// The luma row shared by LAB and YIQ/YUV: G first, then R, then B. Evaluated in
// this order the weights of white sum to one unit in the last place below 1.
inline double Luma(double r, double g, double b) { return 0.587 * g + 0.299 * r + 0.114 * b; }

// The hue of HSI and HSV from the case that holds: (G − B)/d for `red`, else
// (B − R)/d + 2 for `green`, else (R − G)/d + 4; then × 60, plus 360 when
// negative. Chosen branch-free, since on varied pixels the case is unpredictable.
inline double HueDegrees(bool red, bool green, double r, double g, double b, double d) {
  const double q = Select(red, g - b, Select(green, b - r, r - g)) / d;
  const double sextant = Select(red, q, q + Select(green, 2.0, 4.0));
  const double h = 60.0 * sextant;
  return Select(h < 0.0, h + 360.0, h);
}

}  // namespace detail

// LAB companding: the cube root above the threshold, else the linear segment
// 7.787 t + 16/116.
inline double LabF(double t) {
  if (t > kLabEpsilon) return std::pow(t, kCubeRootExponent);
  return 7.787 * t + 0.13793103448275862;
}

// HSI here is the HLS model: H in degrees (0 up to 360), S, and I = (max + min) / 2.
//
// For I strictly inside (0, 1) S is d / 2I below 0.5 and d / (2 − 2I) from 0.5 up.
// Components outside 0..1 (from CMYK, YIQ or YUV sources) can put I at or beyond
// those bounds while max ≠ min; there S continues the same two branch formulas: it
// is +inf at I = 0 or I = 1 and negative beyond, and the byte encoding turns those
// into 255 and 0. A grey (max = min) always has S = 0 and H = 0.
inline double* RGBtoHSIKernel(const double* in, double* out) {
  const double r = in[0], g = in[1], b = in[2];
  const double max = detail::Max3(r, g, b);
  const double min = detail::Min3(r, g, b);
  const double d = max - min;
  const double i = (max + min) * 0.5;
  if (d == 0.0) {
    out[0] = 0.0;
    out[1] = 0.0;
    out[2] = i;
    return out;
  }
  const double s = d / Select(i < 0.5, 2.0 * i, 2.0 - 2.0 * i);
  // The three cases are tested independently (not else-if), and at most one holds:
  // with two equal maxima the first one's inequality fails and the next one sets
  // the hue, which gives 60 for R = G, 300 for R = B and 180 for G = B. (Adding
  // the hue's initial 0 before the + 2 or + 4 changes no bit, so it is left out.)
  const bool red = max == r && r != g;
  const bool green = !red && max == g && g != b;
  out[0] = detail::HueDegrees(red, green, r, g, b, d);
  out[1] = s;
  out[2] = i;
  return out;
}

// HSV: H in degrees, −1 for black (not scaled by 60); S = d / max; V = max.
inline double* RGBtoHSVKernel(const double* in, double* out) {
  const double r = in[0], g = in[1], b = in[2];
  const double max = detail::Max3(r, g, b);
  const double min = detail::Min3(r, g, b);
  const double d = max - min;
  const double v = max;
  if (max == 0.0) {
    out[0] = -1.0;
    out[1] = 0.0;
    out[2] = v;
    return out;
  }
  const double s = d / max;
  double h = 0.0;
  if (s != 0.0) {
    const bool red = r == max;  // R is tested first, then G
    h = detail::HueDegrees(red, !red && g == max, r, g, b, d);
  }
  out[0] = h;
  out[1] = s;
  out[2] = v;
  return out;
}

// LAB through its own matrix (not the XYZ one): the Z row has no R term and the
// white point 0.182. L is L*/100; a and b are normalised by the offsets and spans
// above.
inline double* RGBtoLABKernel(const double* in, double* out) {
  const double r = in[0], g = in[1], b = in[2];
  const double y = detail::Luma(r, g, b);
  // Above the threshold L and fY share the one cube root of Y (LabF(Y) is it).
  const double fy = LabF(y);
  const double l = y > kLabEpsilon ? 116.0 * fy - 16.0 : 903.3 * y;
  const double fx = LabF((0.174 * g + 0.607 * r + 0.2 * b) / 0.981);
  const double fz = LabF((0.116 * b + 0.066 * g) / 0.182);
  out[0] = l / 100.0;
  out[1] = ((fx - fy) * 500.0 + kLabAOffset) / kLabASpan;
  out[2] = ((fy - fz) * 200.0 + kLabBOffset) / kLabBSpan;
  return out;
}

inline double* RGBtoXYZKernel(const double* in, double* out) {
  const double r = in[0], g = in[1], b = in[2];
  out[0] = 0.6068909 * r + 0.1735011 * g + 0.200348 * b;
  out[1] = 0.2989164 * r + 0.586599 * g + 0.1144845 * b;
  out[2] = 0.0660957 * g + 1.1162243 * b;
  return out;
}

inline double* RGBtoYIQKernel(const double* in, double* out) {
  const double r = in[0], g = in[1], b = in[2];
  out[0] = detail::Luma(r, g, b);
  out[1] = 0.595716 * r - 0.274453 * g - 0.321263 * b;
  out[2] = 0.211456 * r - 0.522591 * g + 0.311135 * b;
  return out;
}

inline double* RGBtoYUVKernel(const double* in, double* out) {
  const double r = in[0], g = in[1], b = in[2];
  out[0] = detail::Luma(r, g, b);
  out[1] = 0.436 * b - (0.14713 * r + 0.28886 * g);
  out[2] = 0.615 * r - 0.51499 * g - 0.10001 * b;
  return out;
}

// HSItoRGBKernel in parts: the three hue ramps, which depend on H alone (so that
// byte-driven code can tabulate them), and their weighting by S and I.
struct HsiRamps {
  double rgb[3];
};

// By the band of H, each ramp limited to at most 1 (no lower limit).
constexpr HsiRamps HsiRampsOf(double h) {
  HsiRamps ramps{};
  double* x = ramps.rgb;
  if (h < 120.0) {
    x[0] = (120.0 - h) / 60.0;
    x[1] = h / 60.0;
    x[2] = 0.0;
  } else if (h < 240.0) {
    x[0] = 0.0;
    x[1] = (240.0 - h) / 60.0;
    x[2] = (h - 120.0) / 60.0;
  } else {
    x[0] = (h - 240.0) / 60.0;
    x[1] = 0.0;
    x[2] = (360.0 - h) / 60.0;
  }
  for (double& c : ramps.rgb) {
    if (c > 1.0) c = 1.0;
  }
  return ramps;
}

// w = 2S × ramp + (1 − S); I × w below I = 0.5, else (1 − I) × w + 2I − 1. Both
// forms are computed and one selected, branch-free.
inline double* HsiRampsToRgb(const HsiRamps& ramps, double s, double i, double* out) {
  for (int c = 0; c < 3; ++c) {
    const double w = 2.0 * s * ramps.rgb[c] + (1.0 - s);
    out[c] = Select(i < 0.5, i * w, (1.0 - i) * w + 2.0 * i - 1.0);
  }
  return out;
}

// HSI (HLS) to RGB by three hue ramps; not clamped.
inline double* HSItoRGBKernel(const double* in, double* out) {
  return HsiRampsToRgb(HsiRampsOf(in[0]), in[1], in[2], out);
}

// HSVtoRGBKernel in parts: the sextant and its fraction, which depend on H alone,
// and the rest.
struct HsvSextant {
  int index;  // 0..5, or −1 for a hue outside 0..360
  double f;
};

// x = H / 60, with 6 read as 0; index = floor(x) and f = x − index.
constexpr HsvSextant HsvSextantOf(double h) {
  double x = h / 60.0;
  if (x == 6.0) x = 0.0;
  // Also keeps NaN and huge values away from the integer conversion.
  if (!(x >= 0.0 && x < 6.0)) return {-1, 0.0};
  const int index = static_cast<int>(x);  // floor(x): x is not negative here
  return {index, x - index};
}

// p = (1 − S)V, q = (1 − S f)V, t = (1 − (1 − f)S)V, arranged by sextant and
// clamped to 0..1. Nothing is written for sextant −1.
inline double* HsvSextantToRgb(HsvSextant sextant, double s, double v, double* out) {
  // Which of (V, p, q, t) goes to R, G and B, by sextant: (V, t, p), (q, V, p),
  // (p, V, t), (p, q, V), (t, p, V), (V, p, q). A lookup rather than a switch, so
  // that varied hues cost no mispredicted branches.
  static constexpr uint8_t kPick[6][3] = {{0, 3, 1}, {2, 0, 1}, {1, 0, 3},
                                          {1, 2, 0}, {3, 1, 0}, {0, 1, 2}};
  if (sextant.index < 0) return out;
  const double f = sextant.f;
  const double values[4] = {v, (1.0 - s) * v, (1.0 - s * f) * v, (1.0 - (1.0 - f) * s) * v};
  const uint8_t* pick = kPick[sextant.index];
  const double r = values[pick[0]], g = values[pick[1]], b = values[pick[2]];
  out[0] = detail::Clamp01(r);
  out[1] = detail::Clamp01(g);
  out[2] = detail::Clamp01(b);
  return out;
}

// HSV to RGB by sextant, clamped to 0..1. H = 360 is read as 0. The caller keeps
// H within 0..360; for any other hue nothing is written.
inline double* HSVtoRGBKernel(const double* in, double* out) {
  return HsvSextantToRgb(HsvSextantOf(in[0]), in[1], in[2], out);
}

// LABtoRGBKernel in parts: the terms that each depend on one component (so that
// byte-driven code can tabulate them), and the rest.
inline double LabFyOfL(double l) {
  return kCubeRootOfHundredth * ((l * 100.0 + 16.0) / 25.0);
}
inline double LabShiftOfA(double a) { return (a * kLabASpan - kLabAOffset) / 500.0; }
inline double LabShiftOfB(double b) { return (b * kLabBSpan - kLabBOffset) / 200.0; }

// fy, Y = fy³ and the two shifts to RGB: fx = shift_a + fy, fz = fy − shift_b, then
// the cubes and the inverse matrix, clamped.
inline double* LabTermsToRgb(double fy, double y, double shift_a, double shift_b, double* out) {
  const double fx = shift_a + fy;
  const double x = ExactCube(fx) * 0.981;
  const double fz = fy - shift_b;
  const double z = ExactCube(fz) * 0.182;
  out[0] = detail::Clamp01(1.7467 * x - 0.2014 * y - 2.8135 * z);
  out[1] = detail::Clamp01(2.0305 * y - 1.0002 * x - 0.271 * z);
  out[2] = detail::Clamp01(0.5691 * x - 1.1553 * y + 8.7749 * z);
  return out;
}

// Inverts RGBtoLABKernel's matrix; always cubes (no linear segment), clamped.
inline double* LABtoRGBKernel(const double* in, double* out) {
  const double fy = LabFyOfL(in[0]);
  return LabTermsToRgb(fy, ExactCube(fy), LabShiftOfA(in[1]), LabShiftOfB(in[2]),
                       out);
}

inline double* XYZtoRGBKernel(const double* in, double* out) {
  const double x = in[0], y = in[1], z = in[2];
  out[0] = detail::Clamp01(1.9099961 * x - 0.5324542 * y - 0.2882091 * z);
  out[1] = detail::Clamp01(1.999171 * y - 0.9846663 * x - 0.0283082 * z);
  out[2] = detail::Clamp01(0.0583056 * x - 0.1183781 * y + 0.8975535 * z);
  return out;
}

// Not clamped: YIQ and YUV triples can lie outside the RGB cube.
inline double* YIQtoRGBKernel(const double* in, double* out) {
  const double y = in[0], i = in[1], q = in[2];
  out[0] = 0.9563 * i + y + 0.621 * q;
  out[1] = y - 0.2721 * i - 0.6474 * q;
  out[2] = y - 1.107 * i + 1.7046 * q;
  return out;
}

inline double* YUVtoRGBKernel(const double* in, double* out) {
  const double y = in[0], u = in[1], v = in[2];
  out[0] = 1.13983 * v + y;
  out[1] = y - 0.39465 * u - 0.5806 * v;
  out[2] = 2.03211 * u + y;
  return out;
}

}  // namespace rx::color
