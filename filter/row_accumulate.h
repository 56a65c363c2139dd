// The inner loops every row engine is built from. One kernel row a spreads a
// source row's grey values over the pending output row of window entry a: cell t
// receives sum over b of K[a][b] × g(t + h - b), columns beyond the image clamped
// to the edge column. Gathering per target cell gives each cell exactly the sum
// the scattering description gives it (the same products, added modulo 2^16),
// and lets the interior run as one tight loop that the compiler vectorises.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "simd/dispatch.h"


namespace rx::filter {

// The low 16 bits of coefficient × grey, which is what a cell adds. Formed in
// unsigned arithmetic, whose wrap-around is defined for every input.
RX_KERNEL_INLINE uint16_t Product(int16_t coefficient, uint16_t grey) {
  return static_cast<uint16_t>(static_cast<uint32_t>(static_cast<uint16_t>(coefficient)) * grey);
}

// Coefficients of one kernel row known only at run time.
template <int Size>
struct RuntimeRow {
  int16_t c[static_cast<size_t>(Size)] = {};
  constexpr int16_t operator[](int b) const { return c[b]; }
};

// One row's taps at target t of an interior span: every column t + h - b lies
// in the image. Unrolled over b at compile time, so constant coefficients fold
// into shifts and additions and zero taps vanish.
template <int Size, class Row, int... B>
RX_KERNEL_INLINE uint16_t InteriorTaps(const uint16_t* centre, const Row& row,
                                       std::integer_sequence<int, B...>) {
  constexpr int h = Size / 2;
  uint16_t sum = 0;
  ((sum = static_cast<uint16_t>(sum + Product(row[B], centre[h - B]))), ...);
  return sum;
}

// The same at a target near an edge (or in an image narrower than the kernel):
// each column is clamped into 0 … width-1 on its own, which is the edge pixel
// repeated beyond the image.
template <int Size, class Row>
RX_KERNEL_INLINE uint16_t ClampedTaps(const uint16_t* grey, int64_t width, int64_t t,
                                      const Row& row) {
  constexpr int h = Size / 2;
  uint16_t sum = 0;
  for (int b = 0; b < Size; ++b) {
    int64_t column = std::clamp<int64_t>(t + h - b, 0, width - 1);
    sum = static_cast<uint16_t>(sum + Product(row[b], grey[column]));
  }
  return sum;
}

template <bool Store>
RX_KERNEL_INLINE void Put(uint16_t* out, int64_t t, uint16_t v) {
  out[t] = Store ? v : static_cast<uint16_t>(out[t] + v);
}

// Adds one kernel row's contribution into `out` (cells 0 … width-1); with Store
// the contribution is written instead, which is how the newest window entry
// receives its first contribution without ever being cleared. `out` and `grey`
// never overlap: grey lives in the second half of a ring row, sums in the first.
template <int Size, bool Store, class Row>
RX_KERNEL_INLINE void AccumulateKernelRow(uint16_t* __restrict out,
                                          const uint16_t* __restrict grey, int64_t width,
                                          const Row& row) {
  constexpr int64_t h = Size / 2;
  const int64_t leftEnd = std::min(h, width);
  const int64_t rightBegin = std::max(width - h, leftEnd);
  for (int64_t t = 0; t < leftEnd; ++t) Put<Store>(out, t, ClampedTaps<Size>(grey, width, t, row));
  for (int64_t t = leftEnd; t < rightBegin; ++t)
    Put<Store>(out, t, InteriorTaps<Size>(grey + t, row, std::make_integer_sequence<int, Size>{}));
  for (int64_t t = rightBegin; t < width; ++t)
    Put<Store>(out, t, ClampedTaps<Size>(grey, width, t, row));
}

// Adds the cells of `from` into `out`: a kernel row equal to the newest row's
// contributes exactly what the newest entry was just given.
RX_KERNEL_INLINE void AddCells(uint16_t* __restrict out, const uint16_t* __restrict from,
                               int64_t width) {
  for (int64_t t = 0; t < width; ++t) out[t] = static_cast<uint16_t>(out[t] + from[t]);
}

}  // namespace rx::filter
