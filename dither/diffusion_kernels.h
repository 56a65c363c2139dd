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

// Shares into the current row are carried in registers instead of memory: the
// entry of column x + c is read once, by pixel x + c, so the kernel keeps what
// it will receive in `ahead[c - 1]` and adds it at the read. Sums wrap the same
// way as the 16-bit additions they replace. What the last pixels send past the
// row's end is added into the right margin when the row is done; entries of E0
// inside the row are left as they were read (E0 is dead once the row is output).
struct CurrentRowCarry {
  int32_t ahead[kErrorRowMargin] = {};

  // The value of column x: its entry plus what earlier pixels sent it. Moves the
  // carry on by one column.
  int32_t Take(const int16_t* current, int32_t x) {
    const int32_t v = static_cast<int16_t>(current[x] + ahead[0]);
    for (int32_t k = 0; k + 1 < kErrorRowMargin; ++k) ahead[k] = ahead[k + 1];
    ahead[kErrorRowMargin - 1] = 0;
    return v;
  }
  void Flush(int16_t* current, int32_t width) const {
    for (int32_t k = 0; k < kErrorRowMargin; ++k)
      current[width + k] = static_cast<int16_t>(current[width + k] + ahead[k]);
  }
};

// trunc(weight * e / divisor) into its entry: stored or added by the mode.
template <const DiffusionScheme& S, DiffusionMode M, size_t I>
inline void ApplyShare(int16_t* const* rows, CurrentRowCarry& carry, int32_t x, int32_t e) {
  constexpr Share share = S.shares[I];
  const int32_t part = share.weight * e / S.divisor;
  if constexpr (share.row == 0) {
    static_assert(share.column >= 1 && share.column <= kErrorRowMargin);
    carry.ahead[share.column - 1] += part;  // never stored: only row EK holds stored shares
  } else {
    int16_t& entry = rows[share.row][x + share.column];
    if constexpr (ShareIsStored(S, M, I))
      entry = static_cast<int16_t>(part);
    else
      entry = static_cast<int16_t>(entry + part);
  }
}

// Spreads a non-zero error e of pixel x. (An error of 0 spreads nothing: not even
// the stored share, so its entry keeps what it held.)
template <const DiffusionScheme& S, DiffusionMode M>
inline void SpreadError(int16_t* const* rows, CurrentRowCarry& carry, int32_t x, int32_t e) {
  [&]<size_t... I>(std::index_sequence<I...>) {
    (ApplyShare<S, M, I>(rows, carry, x, e), ...);
  }(std::make_index_sequence<S.shareCount>{});
}

// One channel thresholded at 128 into a 1-bit plane row: (w + 7) / 8 bytes, most
// significant bit first, the last byte's unused low bits 0.
template <const DiffusionScheme& S, DiffusionMode M>
void BilevelRowKernel(int16_t* const* rows, uint8_t* out, int32_t width) {
  int16_t* local[kRows<S>];
  for (size_t i = 0; i < kRows<S>; ++i) local[i] = rows[i];
  CurrentRowCarry carry;
  uint32_t byte = 0;
  for (int32_t x = 0; x < width; ++x) {
    const int32_t v = carry.Take(local[0], x);
    const bool on = v > 128;
    const int32_t e = on ? v - 255 : v;
    byte = (byte << 1) | (on ? 1u : 0u);
    if ((x & 7) == 7) {
      out[x >> 3] = static_cast<uint8_t>(byte);
      byte = 0;
    }
    if (e != 0) SpreadError<S, M>(local, carry, x, e);
  }
  if (const int32_t tail = width & 7; tail != 0)
    out[width >> 3] = static_cast<uint8_t>(byte << (8 - tail));
  carry.Flush(local[0], width);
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
  for (size_t i = 0; i < kRows<S>; ++i) {
    r[i] = red[i];
    g[i] = green[i];
    b[i] = blue[i];
  }
  CurrentRowCarry carryRed, carryGreen, carryBlue;
  for (int32_t x = 0; x < width; ++x) {
    int32_t e = 0;
    const int32_t qr = QuantizeLevel<32, 7>(carryRed.Take(r[0], x), e);
    if (e != 0) SpreadError<S, M>(r, carryRed, x, e);
    const int32_t qg = QuantizeLevel<32, 7>(carryGreen.Take(g[0], x), e);
    if (e != 0) SpreadError<S, M>(g, carryGreen, x, e);
    const int32_t qb = QuantizeLevel<64, 3>(carryBlue.Take(b[0], x), e);
    if (e != 0) SpreadError<S, M>(b, carryBlue, x, e);
    out[x] = static_cast<uint8_t>(qr * 32 + qg * 4 + qb);
  }
  carryRed.Flush(r[0], width);
  carryGreen.Flush(g[0], width);
  carryBlue.Flush(b[0], width);
}

}  // namespace rx::dither
