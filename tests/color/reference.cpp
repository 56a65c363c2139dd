/*
 * Converts a pixel between colour models in plain double arithmetic, with RGB as the meeting
 * point. GeneralRule takes the bytes through DecodeByte, ToRgb, FromRgb and EncodeValue in that
 * order, and values that leave 0..1 on the way are carried on unless a formula limits them itself.
 * Tests compare the formulas bit for bit, so the order of terms in a sum is part of the result.
 * The tables are indexed by Model and must follow the enum's order.
 */
#include "reference.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace ref {
namespace {

using Rgb = std::array<double, 3>;

// A component is byte / 255 * s + o, so o is its value at byte 0 and s its span up to byte 255.
// Encoding divides by s, which must not be zero.
struct Scale {
  double s;
  double o;
};

// Scale and offset of each model's components, in model order.
const Scale kScales[kModels][4] = {
    /* RGB  */ {{1, 0}, {1, 0}, {1, 0}, {1, 0}},
    /* CMY  */ {{1, 0}, {1, 0}, {1, 0}, {1, 0}},
    /* CMYK */ {{1, 0}, {1, 0}, {1, 0}, {1, 0}},
    /* HSI  */ {{360, 0}, {1, 0}, {1, 0}, {1, 0}},
    /* HSV  */ {{360, 0}, {1, 0}, {1, 0}, {1, 0}},
    /* LAB  */ {{1, 0}, {1, 0}, {1.389, 0}, {1, 0}},
    /* XYZ  */ {{0.9807, 0}, {1, 0}, {1.18232, 0}, {1, 0}},
    /* YIQ  */ {{1, 0}, {1.1914, -0.5957}, {1.0452, -0.5226}, {1, 0}},
    /* YUV  */ {{1, 0}, {0.872, -0.436}, {1.23, -0.615}, {1, 0}},
};

const double kThird = 0.3333333333333333;

// x³ rounded to nearest (ties to even), in exact integer arithmetic: x = m · 2^e
// with a 53-bit integer m, so m³ has at most 159 bits.
double Cube(double x) {
  // Zero has no leading bit for the count below to find, and infinities and NaN have no integer
  // form. The plain product is exact for them and keeps the sign of zero.
  if (x == 0.0 || !std::isfinite(x)) return x * x * x;
  int exponent = 0;
  const double fraction = std::frexp(std::fabs(x), &exponent);  // [0.5, 1)
  const auto m = static_cast<uint64_t>(std::ldexp(fraction, 53));  // exact
  const unsigned __int128 square = static_cast<unsigned __int128>(m) * m;  // < 2^106
  // m³ = square · m as a 192-bit number in three 64-bit words (low first).
  const unsigned __int128 low = static_cast<unsigned __int128>(static_cast<uint64_t>(square)) * m;
  const unsigned __int128 high = static_cast<unsigned __int128>(static_cast<uint64_t>(square >> 64)) * m;
  uint64_t w[3];
  w[0] = static_cast<uint64_t>(low);
  // This sum can exceed 64 bits, so it is held in 128 and its carry goes into the top word.
  const unsigned __int128 middle = (low >> 64) + static_cast<uint64_t>(high);
  w[1] = static_cast<uint64_t>(middle);
  w[2] = static_cast<uint64_t>(high >> 64) + static_cast<uint64_t>(middle >> 64);
  int bits = 128 + (w[2] ? 64 - __builtin_clzll(w[2]) : 0);
  if (!w[2]) bits = w[1] ? 64 + 64 - __builtin_clzll(w[1]) : 64 - __builtin_clzll(w[0]);
  const int drop = bits - 53;  // low bits rounded away (m³ has at least 157 bits)
  auto bit = [&](int i) { return (w[i / 64] >> (i % 64)) & 1u; };
  uint64_t kept = 0;
  for (int i = bits - 1; i >= drop; --i) kept = (kept << 1) | bit(i);
  const bool half = bit(drop - 1) != 0;
  bool below = false;
  for (int i = 0; i < drop - 1; ++i) below = below || bit(i) != 0;
  if (half && (below || (kept & 1u))) ++kept;
  // A round-up may carry kept to 2^53, which a double still holds exactly. For x = 1, m is 2^52,
  // m³ has 157 bits, drop is 104 and the exponent is 104 - 156 = -52, giving 1 again.
  const double magnitude = std::ldexp(static_cast<double>(kept), drop + 3 * (exponent - 53));
  return x < 0 ? -magnitude : magnitude;
}
double CubeRoot(double x) { return std::pow(x, kThird); }
// The argument order matters for NaN: std::max returns its first argument when the comparison
// fails, so NaN becomes 0.
double Limit01(double x) { return std::min(1.0, std::max(0.0, x)); }

double Companding(double t) {
  // Zero and negative values take the linear branch, so pow never gets a negative base, which
  // would yield NaN. The two branches meet near 0.2069.
  return t > 0.008856 ? CubeRoot(t) : 7.787 * t + 0.13793103448275862;
}

// Each ramp is capped at 1 and sets the channel's weight w, from 1 - s to 1 + s. Hue 30, s 1, i
// 0.5 gives ramps 1.5, 0.5, 0, weights 2, 1, 0 and RGB (1, 0.5, 0).
Rgb HsiToRgb(double h, double s, double i) {
  double ramp[3];
  if (h < 120) {
    ramp[0] = (120 - h) / 60;
    ramp[1] = h / 60;
    ramp[2] = 0;
  } else if (h < 240) {
    ramp[0] = 0;
    ramp[1] = (240 - h) / 60;
    ramp[2] = (h - 120) / 60;
  } else {
    ramp[0] = (h - 240) / 60;
    ramp[1] = 0;
    ramp[2] = (360 - h) / 60;
  }
  Rgb out{};
  for (int c = 0; c < 3; ++c) {
    double w = 2 * s * std::min(ramp[c], 1.0) + (1 - s);
    out[c] = i < 0.5 ? i * w : (1 - i) * w + 2 * i - 1;
  }
  return out;
}

Rgb HsvToRgb(double h, double s, double v) {
  double x = h / 60;
  // Hue byte 255 decodes to 360, the same angle as 0; without the wrap it would reach the default
  // case and come out black.
  if (x == 6) x = 0;
  int i = static_cast<int>(std::floor(x));
  double f = x - i;
  double p = (1 - s) * v, q = (1 - s * f) * v, t = (1 - (1 - f) * s) * v;
  Rgb rgb{};
  switch (i) {
    case 0: rgb = {v, t, p}; break;
    case 1: rgb = {q, v, p}; break;
    case 2: rgb = {p, v, t}; break;
    case 3: rgb = {p, q, v}; break;
    case 4: rgb = {t, p, v}; break;
    case 5: rgb = {v, p, q}; break;
    default: break;
  }
  for (double& c : rgb) c = Limit01(c);
  return rgb;
}

Rgb LabToRgb(double l, double a, double b) {
  double fy = CubeRoot(0.01) * ((l * 100 + 16) / 25);
  double fx = (a * 233.86238849999802 - 137.71922282212) / 500 + fy;
  double fz = fy - (b * 124.610613285093 - 75.141546466834) / 200;
  double X = Cube(fx) * 0.981, Y = Cube(fy), Z = Cube(fz) * 0.182;
  return {Limit01(1.7467 * X - 0.2014 * Y - 2.8135 * Z),
          Limit01(2.0305 * Y - 1.0002 * X - 0.271 * Z),
          Limit01(0.5691 * X - 1.1553 * Y + 8.7749 * Z)};
}

}  // namespace

const char* Name(Model m) {
  static const char* const kNames[kModels] = {"RGB", "CMY", "CMYK", "HSI", "HSV",
                                              "LAB", "XYZ", "YIQ",  "YUV"};
  return kNames[m];
}

double DecodeByte(Model m, int i, uint8_t byte) {
  const Scale& e = kScales[m][i];
  return (byte / 255.0) * e.s + e.o;
}

// Truncates rather than rounds: 0.999 at scale 1 is 254.745 and becomes 254. NaN must be caught
// before the clamp, which would let it through to an undefined cast; infinities clamp to 0 or 255.
uint8_t EncodeValue(Model m, int i, double value) {
  const Scale& e = kScales[m][i];
  double v = (value - e.o) * 255 / e.s;
  if (std::isnan(v)) return 0;  // the library's choice for an undefined value
  v = std::clamp(v, 0.0, 255.0);
  return static_cast<uint8_t>(std::trunc(v));
}

std::array<double, 3> RgbToHsi(double r, double g, double b) {
  double mx = std::max({r, g, b}), mn = std::min({r, g, b});
  double h = 0, s = 0, d = mx - mn, i = (mx + mn) * 0.5;
  if (i > 0 && i < 1) {
    s = i < 0.5 ? d / (2 * i) : d / (2 - 2 * i);
  } else {
    // Outside (0, 1) the library continues the same two branch formulas.
    s = i < 0.5 ? d / (2 * i) : d / (2 - 2 * i);
  }
  // Greys leave here, before hue divides by d. This also discards the NaN that s holds when i is 0
  // or 1 and d is 0.
  if (d == 0) return {0, 0, i};
  // With finite input and d above 0, exactly one of these three tests passes, even on ties. Yellow
  // (1, 1, 0) skips red because r equals g, and the green line gives -1 + 2 = 1, so hue 60.
  if (mx == r && r != g) h = (g - b) / d;
  if (mx == g && g != b) h = h + (b - r) / d + 2;
  if (mx == b && b != r) h = h + (r - g) / d + 4;
  h = 60 * h;
  if (h < 0) h += 360;
  return {h, s, i};
}

std::array<double, 3> RgbToHsv(double r, double g, double b) {
  double mx = std::max({r, g, b}), mn = std::min({r, g, b});
  double d = mx - mn;
  // Avoids dividing by a zero maximum. The hue of -1 marks black and encodes to byte 0.
  if (mx == 0) return {-1, 0, mx};
  double s = d / mx, h;
  if (s == 0) {
    h = 0;
  } else if (r == mx) {
    h = (g - b) / d;
  } else if (g == mx) {
    h = (b - r) / d + 2;
  } else {
    h = (r - g) / d + 4;
  }
  h = 60 * h;
  if (h < 0) h += 360;
  return {h, s, mx};
}

std::array<double, 3> RgbToLab(double r, double g, double b) {
  double y = 0.587 * g + 0.299 * r + 0.114 * b;
  double l = y > 0.008856 ? 116 * CubeRoot(y) - 16 : 903.3 * y;
  double fY = Companding(y);
  double fX = Companding((0.174 * g + 0.607 * r + 0.2 * b) / 0.981);
  double fZ = Companding((0.116 * b + 0.066 * g) / 0.182);
  // Shifts and scales a and b to match the decoding in LabToRgb. White has fX equal to fY, so a is
  // 137.719 / 233.862, about 0.589, or byte 150.
  return {l / 100, ((fX - fY) * 500 + 137.71922282212) / 233.86238849999802,
          ((fY - fZ) * 200 + 75.141546466834) / 124.610613285093};
}

std::array<double, 3> ToRgb(Model m, const Components& c) {
  switch (m) {
    case RGB: return {c[0], c[1], c[2]};
    case CMY: return {1 - c[0], 1 - c[1], 1 - c[2]};
    // Ink plus black may pass 1, which leaves a negative channel; it is not limited here.
    case CMYK: return {1 - (c[0] + c[3]), 1 - (c[1] + c[3]), 1 - (c[2] + c[3])};
    case HSI: return HsiToRgb(c[0], c[1], c[2]);
    case HSV: return HsvToRgb(c[0], c[1], c[2]);
    case LAB: return LabToRgb(c[0], c[1], c[2]);
    case XYZ: {
      double x = c[0], y = c[1], z = c[2];
      return {Limit01(1.9099961 * x - 0.5324542 * y - 0.2882091 * z),
              Limit01(1.999171 * y - 0.9846663 * x - 0.0283082 * z),
              Limit01(0.0583056 * x - 0.1183781 * y + 0.8975535 * z)};
    }
    case YIQ: {
      double y = c[0], i = c[1], q = c[2];
      return {0.9563 * i + y + 0.621 * q, y - 0.2721 * i - 0.6474 * q,
              y - 1.107 * i + 1.7046 * q};
    }
    case YUV: {
      double y = c[0], u = c[1], v = c[2];
      return {1.13983 * v + y, y - 0.39465 * u - 0.5806 * v, 2.03211 * u + y};
    }
  }
  return {};
}

Components FromRgb(Model m, const std::array<double, 3>& rgb) {
  double r = rgb[0], g = rgb[1], b = rgb[2];
  double luma = 0.587 * g + 0.299 * r + 0.114 * b;
  switch (m) {
    case RGB: return {r, g, b, 0};
    case CMY: return {1 - r, 1 - g, 1 - b, 0};
    case CMYK: {
      double c = 1 - r, mg = 1 - g, y = 1 - b;
      // The ink shared by all three becomes black: RGB (0.75, 0.5, 0.25) has inks 0.25, 0.5, 0.75,
      // so k is 0.25 and the rest 0, 0.25, 0.5.
      double k = std::min({c, mg, y});
      return {c - k, mg - k, y - k, k};
    }
    case HSI: {
      auto t = RgbToHsi(r, g, b);
      return {t[0], t[1], t[2], 0};
    }
    case HSV: {
      auto t = RgbToHsv(r, g, b);
      return {t[0], t[1], t[2], 0};
    }
    case LAB: {
      auto t = RgbToLab(r, g, b);
      return {t[0], t[1], t[2], 0};
    }
    case XYZ:
      return {0.6068909 * r + 0.1735011 * g + 0.200348 * b,
              0.2989164 * r + 0.586599 * g + 0.1144845 * b, 0.0660957 * g + 1.1162243 * b, 0};
    case YIQ:
      return {luma, 0.595716 * r - 0.274453 * g - 0.321263 * b,
              0.211456 * r - 0.522591 * g + 0.311135 * b, 0};
    case YUV:
      return {luma, 0.436 * b - (0.14713 * r + 0.28886 * g),
              0.615 * r - 0.51499 * g - 0.10001 * b, 0};
  }
  return {};
}

// Reads in[3] for CMYK only; unused result bytes stay 0. YIQ bytes 128, 200, 60 become RGB of
// about (0.654, 0.589, -0.345), then hue 56.1, saturation 1.53 and value 0.654, which encode to
// HSV bytes 39, 255, 166. Limiting blue to 0 in between would change the hue.
Bytes GeneralRule(Model from, Model to, const uint8_t* in) {
  Components src{};
  for (int i = 0; i < (from == CMYK ? 4 : 3); ++i) src[i] = DecodeByte(from, i, in[i]);
  Components dst = FromRgb(to, ToRgb(from, src));
  Bytes out{};
  for (int i = 0; i < (to == CMYK ? 4 : 3); ++i) out[i] = EncodeValue(to, i, dst[i]);
  return out;
}

double CubeToNearest(double x) { return Cube(x); }

}  // namespace ref
