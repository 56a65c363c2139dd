// An independent restatement of the colour formulas and byte encodings, written
// plainly from their definitions for the tests to compare against. It shares no
// code with color/: no tables, no route templates, one switch per model.
#pragma once

#include <array>
#include <cstdint>

namespace ref {

enum Model { RGB, CMY, CMYK, HSI, HSV, LAB, XYZ, YIQ, YUV };
inline constexpr int kModels = 9;
const char* Name(Model m);

// Decoded components of one pixel (4 used for CMYK).
using Components = std::array<double, 4>;
using Bytes = std::array<uint8_t, 4>;

// byte → component and back, with the model's scale and offset for component i.
double DecodeByte(Model m, int i, uint8_t byte);
uint8_t EncodeValue(Model m, int i, double value);

// The RGB triple a pixel of model m stands for, and the components of model m for
// an RGB triple (the general rule's steps 2 and 3).
std::array<double, 3> ToRgb(Model m, const Components& c);
Components FromRgb(Model m, const std::array<double, 3>& rgb);

// The general rule: decode, to RGB, from RGB, encode. Bytes 0..2 (0..3 for a CMYK
// target) of the result are meaningful.
Bytes GeneralRule(Model from, Model to, const uint8_t* in);

// The formulas on their own (normalised doubles in, doubles out).
std::array<double, 3> RgbToHsi(double r, double g, double b);
std::array<double, 3> RgbToHsv(double r, double g, double b);
std::array<double, 3> RgbToLab(double r, double g, double b);
// x³ rounded once to the nearest double, by exact integer arithmetic.
double CubeToNearest(double x);

}  // namespace ref
