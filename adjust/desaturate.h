// Desaturation through the HSI model: every pixel becomes HSItoRGB of its own
// hue, saturation 0 and intensity.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "adjust/fast_row.h"

namespace rx::adjust {

// With saturation 0 the HSI round trip yields three equal bytes that depend only
// on the intensity byte, which depends only on the largest and smallest of the
// three bytes. The table, indexed by max × 256 + min, holds that grey as the
// round trip itself gives it. Built once per process.
const std::array<uint8_t, 65536>& DesaturateGreyTable();

// From this many pixels (24 MiB of result) the vector rows write with
// streaming stores, which do not read the result's lines into the cache before
// overwriting them: a third less memory traffic, and a result that large does
// not stay in the cache anyway.
inline constexpr int64_t kStreamingMinimumPixels = int64_t{8} << 20;

struct DesaturateStep {
  const std::array<uint8_t, 65536>* grey;
  // Set by Prepare for the vector rows: the grey of each intensity byte, and
  // whether the rows write with streaming stores.
  std::array<uint8_t, 256> greyOfIntensity{};
  bool prepared = false;
  bool streaming = false;

  void operator()(const uint8_t* in, uint8_t* out) const {
    uint8_t hi = in[0], lo = in[0];
    if (in[1] > hi) hi = in[1];
    if (in[1] < lo) lo = in[1];
    if (in[2] > hi) hi = in[2];
    if (in[2] < lo) lo = in[2];
    const uint8_t v = (*grey)[static_cast<size_t>(hi) << 8 | lo];
    out[0] = v;
    out[1] = v;
    out[2] = v;
  }

  // Prepares the vector rows for an image of `pixels` pixels whose rows run at
  // `level` (nothing to do at the other levels).
  void Prepare(int64_t pixels, simd::Level level);
  // The fast rows at `level`, with the same bytes (see desaturate_rows.cpp).
  FastRow<DesaturateStep> RowAt(simd::Level level) const;
};

}  // namespace rx::adjust
