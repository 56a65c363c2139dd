// The convolution filter evaluated straight from its definition, for comparing
// the library against byte by byte: for each output pixel a sum of weighted greys
// over clamped neighbours, divided by the filter's rounding rule, and the grey
// delta added to all three channels. Written without the library's ring, window,
// engines or kernel table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "test_dib.h"

namespace filter_ref {

// One weight: the grey `rows` rows further on in storage order and `columns`
// columns further right than the output pixel.
struct Tap {
  int rows;
  int columns;
  int weight;
};

struct Filter {
  std::vector<Tap> taps;
  int divisor = 1;  // as the filter divides (already normalised)
};

// Grey of a pixel stored blue, green, red.
int Grey(int blue, int green, int red, uint32_t greyMode);

// A caller's list of size² coefficients and its given divisor: entry n weighs the
// pixel h - (n mod size) rows on and h - (n div size) columns right; the divisor
// normalised (0 → coefficient sum → 1 if still 0; negative → magnitude with every
// coefficient negated, -32768 staying as it is).
Filter FromList(const std::vector<int>& list, int size, int givenDivisor);
// Kernel rows a = 0 … size-1, columns b: entry [a][b] weighs the pixel h - a rows
// on and h - b columns right.
Filter FromRows(const std::vector<std::vector<int>>& rows, int divisor);

// The built-in kernels written out again (kind 3 Average … 6 SharpenMore).
Filter Builtin(int kind, int size);

// Q = S ÷ D: 2, 4, … 64 round toward minus infinity, everything else truncates.
int Divide(int sum, int divisor);

// The filtered image; rows keep the source's padding bytes (the caller decides
// what padding to expect).
rxtest::Image Apply(const rxtest::Image& source, const Filter& filter, uint32_t greyMode);

// Human-readable first difference between two images' pixels, or "" when equal.
std::string FirstDifference(const rxtest::Image& expected, const rxtest::Image& actual);

}  // namespace filter_ref
