// Plain restatements of the adjustments, written from their definitions and
// sharing no code with the library: the HSI and CMYK byte conversions, the
// tables, and a column-by-column walk over a 24-bit image that addresses pixels
// from the top row as the library's definition does.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "test_dib.h"

namespace adjust_ref {

struct Rgb {
  uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};
struct Hsi {
  int h, s, i;
};

Hsi RgbToHsi(Rgb c);
Rgb HsiToRgb(int h, int s, int i);

// C, M, Y, K ink bytes with the smallest-of-three black; and back with each ink
// sum formed in 8 bits.
std::array<uint8_t, 4> RgbToCmyk(Rgb c);
Rgb CmykToRgb(const std::array<uint8_t, 4>& cmyk);

// Per-pixel steps. A step returns false when it leaves the pixel as it is.
using Step = std::function<bool(Rgb in, Rgb& out)>;

Step DesaturateStep();
Step GammaStep(unsigned red, unsigned green, unsigned blue);
Step CmykLevelsStep(double cyan, double magenta, double yellow, double black);
double LevelFactor(int level);
// k, lo, hi on the hue byte scale.
Step HueSaturationStep(int k, int saturationDelta, int intensityDelta, unsigned lo, unsigned hi);
Step ReplaceColorStep(Rgb color, Rgb tolerance, int k, int saturationDelta, int intensityDelta);
int HueSteps(double degrees);

std::array<uint8_t, 256> BrightnessContrastTable(int brightness, int contrast);

// The result of a per-pixel adjustment: the source image with `step` applied to
// every pixel, walked column by column (x outer, y inner).
rxtest::Image ApplyByColumns(const rxtest::Image& source, const Step& step);

}  // namespace adjust_ref
