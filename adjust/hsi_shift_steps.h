// The per-pixel steps of hue/saturation and colour replacement: select a pixel
// (by its hue, or by a box around a colour), then shift it in HSI.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "adjust/fast_row.h"
#include "adjust/hsi_shift.h"
#include "color/conversions.h"

namespace rx::adjust {

// What a shift of saturation and intensity makes of each (Max, Min) pair, for the
// rows of one call: by Max << 8 | Min, the shifted S | I << 8, and the HSI
// kernel's ends of the shifted pair (kernels/hsi_kernel.h) << 16.
struct ShiftedPairs {
  std::array<uint32_t, 65536> entries;
};

inline void ShiftThroughHsi(const uint8_t* rgb, const HsiShift& shift, uint8_t* out) {
  uint8_t hsi[3];
  color::RGBtoHSI(hsi, rgb);
  shift.Apply(hsi);
  color::HSItoRGB(out, hsi);
}

// Pixels whose hue byte lies in the range are shifted; the others keep the
// source's value.
struct HueSaturationStep {
  HueRange range;
  HsiShift shift;

  void operator()(const uint8_t* in, uint8_t* out) const {
    const uint8_t rgb[3] = {in[2], in[1], in[0]};
    uint8_t hsi[3];
    color::RGBtoHSI(hsi, rgb);
    if (!range.Contains(hsi[0])) return;
    shift.Apply(hsi);
    uint8_t shifted[3];
    color::HSItoRGB(shifted, hsi);
    out[0] = shifted[2];
    out[1] = shifted[1];
    out[2] = shifted[0];
  }

  // The fast rows' table for a call on `pixels` pixels, when it pays.
  std::unique_ptr<const ShiftedPairs> shiftedPairs = nullptr;
  void Prepare(int64_t pixels);
  // The fast rows at `level`, with the same bytes (see hsi_shift_rows.cpp).
  FastRow<HueSaturationStep> RowAt(simd::Level level) const;
};

// The box of colours that ReplaceColor changes, bounds included. They may lie
// below 0 or above 255.
struct ColorBox {
  int32_t blueLo, blueHi, greenLo, greenHi, redLo, redHi;

  bool Contains(const uint8_t* bgr) const {
    return blueLo <= bgr[0] && bgr[0] <= blueHi && greenLo <= bgr[1] && bgr[1] <= greenHi &&
           redLo <= bgr[2] && bgr[2] <= redHi;
  }
};

struct ReplaceColorStep {
  ColorBox box;
  HsiShift shift;

  void operator()(const uint8_t* in, uint8_t* out) const {
    if (!box.Contains(in)) return;
    const uint8_t rgb[3] = {in[2], in[1], in[0]};
    uint8_t shifted[3];
    ShiftThroughHsi(rgb, shift, shifted);
    out[0] = shifted[2];
    out[1] = shifted[1];
    out[2] = shifted[0];
  }

  // The fast rows' table for a call on `pixels` pixels, when it pays.
  std::unique_ptr<const ShiftedPairs> shiftedPairs = nullptr;
  void Prepare(int64_t pixels);
  // The fast rows at `level`, with the same bytes (see hsi_shift_rows.cpp).
  FastRow<ReplaceColorStep> RowAt(simd::Level level) const;
};

}  // namespace rx::adjust
