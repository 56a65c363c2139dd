// The two error-diffusion row kernels, instantiated per scheme and mode so that
// the shares are constants the compiler unrolls.
//
// Rows are passed as pointers to column 0 of E0 ... EK of one channel; every row
// has margins wide enough for the scheme's column reach on both sides. Entries
// are signed 16-bit and every addition into them wraps as a 16-bit addition.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "dither/diffusion_scheme.h"

namespace rx::dither {

// E0 ... EK: the rows a channel of the scheme keeps.
template <const DiffusionScheme& S>
inline constexpr size_t kRows = static_cast<size_t>(S.rowsBelow) + 1;

// trunc(weight * e / divisor) into its entry: stored or added by the mode.
template <const DiffusionScheme& S, DiffusionMode M, size_t I>
inline void ApplyShare(int16_t* const* rows, int32_t x, int32_t e) {
  constexpr Share share = S.shares[I];
  int16_t& entry = rows[share.row][x + share.column];
  const int32_t part = share.weight * e / S.divisor;
  if constexpr (ShareIsStored(S, M, I))
    entry = static_cast<int16_t>(part);
  else
    entry = static_cast<int16_t>(entry + part);
}

// Spreads a non-zero error e of pixel x. (An error of 0 spreads nothing: not even
// the stored share, so its entry keeps what it held.)
template <const DiffusionScheme& S, DiffusionMode M>
inline void SpreadError(int16_t* const* rows, int32_t x, int32_t e) {
  [&]<size_t... I>(std::index_sequence<I...>) {
    (ApplyShare<S, M, I>(rows, x, e), ...);
  }(std::make_index_sequence<S.shareCount>{});
}

// One channel thresholded at 128 into a 1-bit plane row: (w + 7) / 8 bytes, most
// significant bit first, the last byte's unused low bits 0.
template <const DiffusionScheme& S, DiffusionMode M>
void BilevelRowKernel(int16_t* const* rows, uint8_t* out, int32_t width) {
  int16_t* local[kRows<S>];
  for (int32_t i = 0; i <= S.rowsBelow; ++i) local[i] = rows[i];
  const int16_t* current = local[0];
  uint32_t byte = 0;
  for (int32_t x = 0; x < width; ++x) {
    const int32_t v = current[x];
    const bool on = v > 128;
    const int32_t e = on ? v - 255 : v;
    byte = (byte << 1) | (on ? 1u : 0u);
    if ((x & 7) == 7) {
      out[x >> 3] = static_cast<uint8_t>(byte);
      byte = 0;
    }
    if (e != 0) SpreadError<S, M>(local, x, e);
  }
  if (const int32_t tail = width & 7; tail != 0)
    out[width >> 3] = static_cast<uint8_t>(byte << (8 - tail));
}

// Level of one 3-3-2 component and the error measured from the lower edge of the
// level's interval (not from the palette colour), as a 16-bit value.
template <int32_t Step, int32_t MaxLevel>
inline int32_t QuantizeLevel(int32_t v, int32_t& error) {
  int32_t q = v / Step;  // truncates toward zero
  if (q < 0) q = 0;
  if (q > MaxLevel) q = MaxLevel;
  error = static_cast<int16_t>(v - Step * q);
  return q;
}

// Red, green and blue quantised together to a 3-3-2 index, one byte per pixel
// (w bytes). Each channel diffuses into its own rows.
template <const DiffusionScheme& S, DiffusionMode M>
void Rgb332RowKernel(int16_t* const* red, int16_t* const* green, int16_t* const* blue,
                     uint8_t* out, int32_t width) {
  int16_t* r[kRows<S>];
  int16_t* g[kRows<S>];
  int16_t* b[kRows<S>];
  for (int32_t i = 0; i <= S.rowsBelow; ++i) {
    r[i] = red[i];
    g[i] = green[i];
    b[i] = blue[i];
  }
  for (int32_t x = 0; x < width; ++x) {
    int32_t e = 0;
    const int32_t qr = QuantizeLevel<32, 7>(r[0][x], e);
    if (e != 0) SpreadError<S, M>(r, x, e);
    const int32_t qg = QuantizeLevel<32, 7>(g[0][x], e);
    if (e != 0) SpreadError<S, M>(g, x, e);
    const int32_t qb = QuantizeLevel<64, 3>(b[0][x], e);
    if (e != 0) SpreadError<S, M>(b, x, e);
    out[x] = static_cast<uint8_t>(qr * 32 + qg * 4 + qb);
  }
}

}  // namespace rx::dither
