// Tables by pixel value for the fast error-diffusion kernels.
//
// A pixel's error, and so every share of it, is a function of its value alone.
// The fast kernels look the shares into the current row up instead of computing
// them: they are the only step between one pixel's value and the next one's, so
// their lookup sets the pace of the whole row. The tables cover the values real
// images produce; a value outside them is handled the plain way.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "dither/diffusion_scheme.h"

namespace rx::dither {

// How a channel's value becomes an output level and an error.
enum class Quantizer {
  kBilevel,  // on above 128, error measured from 255 or 0
  kLevel8,   // red and green of 3-3-2: levels of 32, 0..7
  kLevel4,   // blue of 3-3-2: levels of 64, 0..3
};

template <Quantizer Q>
inline constexpr int32_t kLevelStep = Q == Quantizer::kLevel4 ? 64 : 32;
template <Quantizer Q>
inline constexpr int32_t kTopLevel = Q == Quantizer::kLevel4 ? 3 : 7;

// The output of a (16-bit) value v: the bit for bilevel, else the level,
// trunc(v / step) clamped.
template <Quantizer Q>
constexpr int32_t LevelOf(int32_t v) {
  if constexpr (Q == Quantizer::kBilevel) {
    return v > 128 ? 1 : 0;
  } else {
    int32_t q = v / kLevelStep<Q>;
    if (q < 0) q = 0;
    if (q > kTopLevel<Q>) q = kTopLevel<Q>;
    return q;
  }
}

// The error the kernels spread for a (16-bit) value v, as a 16-bit value:
// measured from 255 or 0, or from the lower edge of the level's interval.
template <Quantizer Q>
constexpr int32_t ErrorOf(int32_t v) {
  const int32_t step = Q == Quantizer::kBilevel ? 255 : kLevelStep<Q>;
  return static_cast<int16_t>(v - step * LevelOf<Q>(v));
}

// Values the tables cover. Error rows of images with bytes 0..255 stay far
// inside; the bounds keep every error within +-1023 so that weight x error fits
// 16 bits for every scheme (the spread below the row relies on it).
inline constexpr int32_t kTableLow = -768;
inline constexpr int32_t kTableHigh = 1023;
inline constexpr uint32_t kTableSpan = uint32_t(kTableHigh - kTableLow + 1);
inline constexpr int32_t kNarrowErrorBound = 1023;

constexpr bool InTable(intptr_t v) { return uintptr_t(v - kTableLow) < kTableSpan; }

template <Quantizer Q>
constexpr int32_t LargestTableError() {
  int32_t largest = 0;
  for (int32_t v = kTableLow; v <= kTableHigh; ++v) {
    const int32_t e = ErrorOf<Q>(v);
    largest = e > largest ? e : -e > largest ? -e : largest;
  }
  return largest;
}
static_assert(LargestTableError<Quantizer::kBilevel>() <= kNarrowErrorBound);
static_assert(LargestTableError<Quantizer::kLevel8>() <= kNarrowErrorBound);
static_assert(LargestTableError<Quantizer::kLevel4>() <= kNarrowErrorBound);

constexpr int32_t LargestWeight(const DiffusionScheme& scheme) {
  int32_t largest = 0;
  for (size_t i = 0; i < scheme.shareCount; ++i)
    largest = scheme.shares[i].weight > largest ? scheme.shares[i].weight : largest;
  return largest;
}

// The weight of the scheme's share at (row, column), 0 when there is none.
constexpr int32_t WeightAt(const DiffusionScheme& scheme, int32_t row, int32_t column) {
  for (size_t i = 0; i < scheme.shareCount; ++i)
    if (scheme.shares[i].row == row && scheme.shares[i].column == column)
      return scheme.shares[i].weight;
  return 0;
}

// Whether every share into the current row goes one or two columns right: the
// fast kernels carry exactly those two.
constexpr bool CurrentRowReachesTwo(const DiffusionScheme& scheme) {
  for (size_t i = 0; i < scheme.shareCount; ++i) {
    const Share& s = scheme.shares[i];
    if (s.row == 0 && s.column != 1 && s.column != 2) return false;
  }
  return true;
}

// trunc(weight x ErrorOf(v) / divisor) for v = kTableLow ... kTableHigh, entries
// pointer-wide so that a looked-up share can index the next lookup as it is.
using ShareTable = std::array<intptr_t, kTableSpan>;

template <Quantizer Q>
constexpr ShareTable BuildShareTable(int32_t weight, int32_t divisor) {
  ShareTable table{};
  for (int32_t v = kTableLow; v <= kTableHigh; ++v)
    table[size_t(v - kTableLow)] = weight * ErrorOf<Q>(v) / divisor;
  return table;
}

template <int32_t Weight, int32_t Divisor, Quantizer Q>
inline constexpr ShareTable kShareTable = BuildShareTable<Q>(Weight, Divisor);

}  // namespace rx::dither
