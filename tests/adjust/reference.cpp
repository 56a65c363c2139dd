/*
 * Computes the results the adjustment tests expect, one pixel at a time. A step factory captures
 * its settings by value and returns a closure, which ApplyByColumns calls for each pixel and which
 * converts to HSI or CMYK bytes and back where it needs to. Brightness and contrast work on single
 * bytes, so they are a table instead of a step. Fractions are cut off, not rounded, so reordering
 * the double arithmetic can change a result byte.
 */
#include "reference.h"

#include <algorithm>
#include <cmath>

namespace adjust_ref {

namespace {

// Clamps before the cast, because converting an out-of-range double to a byte is undefined.
// Fractions are dropped: 120 on a scale of 360 gives 85, and 0.5 on a scale of 1 gives 127.
uint8_t EncodeUnit(double v, double scale) {
  double x = v * 255.0 / scale;
  if (x < 0.0) x = 0.0;
  if (x > 255.0) x = 255.0;
  return static_cast<uint8_t>(x);
}

uint8_t Clamp255(long long v) { return static_cast<uint8_t>(std::clamp(v, 0LL, 255LL)); }

// A turn is 255 steps, so -1 becomes 254 and 256 becomes 1, while 255 stays. Only one turn is
// corrected, so the input must lie in -255..510.
int Wrap255(long long h) {
  if (h < 0) h += 255;
  if (h > 255) h -= 255;
  return static_cast<int>(h);
}

}  // namespace

Hsi RgbToHsi(Rgb c) {
  const double r = c.r / 255.0, g = c.g / 255.0, b = c.b / 255.0;
  const double mx = std::max({r, g, b});
  const double mn = std::min({r, g, b});
  const double d = mx - mn;
  const double i = (mx + mn) * 0.5;
  double s = 0.0, h = 0.0;
  // Black and white would divide by zero here, so they keep saturation 0.
  if (i > 0.0 && i < 1.0) s = i < 0.5 ? d / (2.0 * i) : d / (2.0 - 2.0 * i);
  if (d == 0.0) {
    s = 0.0;
  } else {
    // When two channels share the maximum, the second half of each condition lets just one branch
    // run: yellow skips the red one and gets -1 + 2 = 1, which is 60 degrees.
    if (mx == r && r != g) h = (g - b) / d;
    if (mx == g && g != b) h = h + (b - r) / d + 2.0;
    if (mx == b && b != r) h = h + (r - g) / d + 4.0;
    h = 60.0 * h;
    if (h < 0.0) h += 360.0;
  }
  return {EncodeUnit(h, 360.0), EncodeUnit(s, 1.0), EncodeUnit(i, 1.0)};
}

Rgb HsiToRgb(int hb, int sb, int ib) {
  const double h = (static_cast<uint8_t>(hb) / 255.0) * 360.0;
  const double s = static_cast<uint8_t>(sb) / 255.0;
  const double i = static_cast<uint8_t>(ib) / 255.0;
  double ramp[3];
  if (h < 120.0) {
    ramp[0] = (120.0 - h) / 60.0, ramp[1] = h / 60.0, ramp[2] = 0.0;
  } else if (h < 240.0) {
    ramp[0] = 0.0, ramp[1] = (240.0 - h) / 60.0, ramp[2] = (h - 120.0) / 60.0;
  } else {
    ramp[0] = (h - 240.0) / 60.0, ramp[1] = 0.0, ramp[2] = (360.0 - h) / 60.0;
  }
  uint8_t out[3];
  for (int k = 0; k < 3; ++k) {
    // The ramps reach 2 (red at hue 0), and the cap turns that excess into a plateau of full
    // colour.
    const double x = std::min(ramp[k], 1.0);
    const double w = 2.0 * s * x + (1.0 - s);
    // Both forms give w / 2 at i = 0.5, so the halves join without a jump. With s = 0, w is 1 and
    // each channel equals i, up to rounding.
    const double v = i < 0.5 ? i * w : (1.0 - i) * w + 2.0 * i - 1.0;
    out[k] = EncodeUnit(v, 1.0);
  }
  return {out[0], out[1], out[2]};
}

// Taking out the smallest ink leaves at least one of the three at 0: 200, 100, 50 becomes 0, 100,
// 150 with black 55, and CmykToRgb restores it exactly.
std::array<uint8_t, 4> RgbToCmyk(Rgb c) {
  const int cy = 255 - c.r, ma = 255 - c.g, ye = 255 - c.b;
  const int k = std::min({cy, ma, ye});
  return {static_cast<uint8_t>(cy - k), static_cast<uint8_t>(ma - k), static_cast<uint8_t>(ye - k),
          static_cast<uint8_t>(k)};
}

Rgb CmykToRgb(const std::array<uint8_t, 4>& q) {
  auto channel = [&](int ink) {
    const int sum = ink + q[3];
    return static_cast<uint8_t>(255 - (sum > 255 ? 255 : sum));  // full ink at most
  };
  return {channel(q[0]), channel(q[1]), channel(q[2])};
}

Step DesaturateStep() {
  return [](Rgb in, Rgb& out) {
    const Hsi hsi = RgbToHsi(in);
    // The hue passed on has no effect, since saturation 0 cancels the ramps.
    out = HsiToRgb(hsi.h, 0, hsi.i);
    return true;
  };
}

// The exponent is log(g) / log(100): 100 leaves bytes unchanged, 10 takes the square root (255
// becomes 15), and values above 100 brighten until they saturate.
Step GammaStep(unsigned red, unsigned green, unsigned blue) {
  auto power = [](unsigned g, uint8_t v) {
    const double p =
        std::pow(static_cast<double>(v), std::log(static_cast<double>(g)) / std::log(100.0));
    return p >= 255.0 ? uint8_t{255} : static_cast<uint8_t>(p);
  };
  return [=](Rgb in, Rgb& out) {
    out = {power(red, in.r), power(green, in.g), power(blue, in.b)};
    return true;
  };
}

// Maps -100, 0, 50 and 100 to 0, 1, 1.5 and 2.
double LevelFactor(int level) { return level >= 0 ? level / 100.0 + 1.0 : (level + 100) / 100.0; }

Step CmykLevelsStep(double cyan, double magenta, double yellow, double black) {
  auto scale = [](uint8_t ink, double f) {
    const double x = std::trunc(ink * f);
    return static_cast<uint8_t>(std::clamp(x, 0.0, 255.0));
  };
  return [=](Rgb in, Rgb& out) {
    const auto q = RgbToCmyk(in);
    out = CmykToRgb(
        {scale(q[0], cyan), scale(q[1], magenta), scale(q[2], yellow), scale(q[3], black)});
    return true;
  };
}

// Cuts toward zero, so 180 gives 127 and -180 gives -127.
int HueSteps(double degrees) { return static_cast<int>(degrees / 360.0 * 255.0); }

Step HueSaturationStep(int k, int saturationDelta, int intensityDelta, unsigned lo, unsigned hi) {
  return [=](Rgb in, Rgb& out) {
    const Hsi hsi = RgbToHsi(in);
    const unsigned h = static_cast<unsigned>(hsi.h);
    // Both ends are included. A start above the end runs through 0: 240 to 10 takes 250 and 5 but
    // not 100.
    const bool inRange = lo <= hi ? (h >= lo && h <= hi) : (h <= hi || h >= lo);
    if (!inRange) return false;
    out = HsiToRgb(Wrap255(hsi.h + k), Clamp255(hsi.s + saturationDelta),
                   Clamp255(hsi.i + intensityDelta));
    return true;
  };
}

Step ReplaceColorStep(Rgb color, Rgb tolerance, int k, int saturationDelta, int intensityDelta) {
  return [=](Rgb in, Rgb& out) {
    // Computed in int, so a centre of 5 with tolerance 10 means -5..15 and does not wrap.
    auto within = [](int v, int centre, int tol) { return v >= centre - tol && v <= centre + tol; };
    if (!within(in.r, color.r, tolerance.r) || !within(in.g, color.g, tolerance.g) ||
        !within(in.b, color.b, tolerance.b))
      return false;
    const Hsi hsi = RgbToHsi(in);
    out = HsiToRgb(Wrap255(hsi.h + k), Clamp255(hsi.s + saturationDelta),
                   Clamp255(hsi.i + intensityDelta));
    return true;
  };
}

std::array<uint8_t, 256> BrightnessContrastTable(int brightness, int contrast) {
  std::array<uint8_t, 256> t{};
  const int bOff = brightness * 128 / 100, cOff = contrast * 128 / 100;
  for (int i = 0; i < 256; ++i) {
    // Brightness is clamped before contrast is applied. For -33 and 37 the offsets are -42 and 47,
    // so byte 100 becomes 58, then 79.46 - 47, stored as 32.
    const int v = std::clamp(i + bOff, 0, 255);
    const double x = v * (contrast + 100.0) / 100.0 - cOff;
    t[static_cast<size_t>(i)] = static_cast<uint8_t>(std::clamp(x, 0.0, 255.0));
  }
  return t;
}

rxtest::Image ApplyByColumns(const rxtest::Image& source, const Step& step) {
  // Starting from a copy keeps row padding and the pixels a step declines.
  rxtest::Image result = source;
  const int w = source.width, h = source.height;
  // Rounds 3 * w up to a multiple of 4: width 5 gives 16.
  const long long stride = ((3LL * (w + 1)) / 4) * 4;
  const long long imageBytes = h * stride;
  for (int x = 0; x < w; ++x) {
    for (int y = 0; y < h; ++y) {
      // Rows are stored bottom-up, so y = 0 is the last one: at 5 × 4 it starts at byte 48 and y =
      // 3 at byte 0. Pixels are stored blue, green, red.
      const long long offset = imageBytes - (y + 1) * stride + 3LL * x;
      const uint8_t* p = source.rows.data() + offset;
      const Rgb in{p[2], p[1], p[0]};
      Rgb out{};
      if (step(in, out)) {
        uint8_t* q = result.rows.data() + offset;
        q[2] = out.r, q[1] = out.g, q[0] = out.b;
      }
    }
  }
  return result;
}

}  // namespace adjust_ref
