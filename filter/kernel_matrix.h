// The working kernel of a caller's or a file's coefficient list: its
// orientation, the limits that keep every row sum inside a 16-bit cell, and the
// divisor the list implies.
#pragma once

#include <cstdint>

#include "filter/filter_kind.h"

namespace rx::filter {

// k[a][b] weighs the source grey at row offset h - a (storage order) and column
// offset h - b, h = kernelSize / 2. Entries beyond kernelSize stay zero.
struct KernelMatrix {
  int16_t k[kMaxKernelSize][kMaxKernelSize] = {};
};

// A list of kernelSize² coefficients followed by its divisor. Entry n goes to
// k[n % kernelSize][n / kernelSize]: the list's slow index runs across columns,
// its fast index across rows.
KernelMatrix KernelFromList(const int16_t* list, int kernelSize);

// The largest coefficient magnitude, and the largest sum of the positive
// coefficients and of the negative ones' magnitudes. With these no partial or
// final sum of 255-level greys leaves ±127 × 255.
inline constexpr int kCoefficientLimit = 127;

struct CoefficientSums {
  int32_t positive = 0;  // P: sum of the entries >= 0
  int32_t negative = 0;  // N: sum of the magnitudes of the entries < 0
  bool withinLimits = false;
};
CoefficientSums CheckCoefficients(const KernelMatrix& kernel);

// The divisor the filter divides by: the given one, or P - N when it is 0; 0
// becomes 1; a negative divisor becomes its magnitude and negates the kernel so
// the filter still means coefficients ÷ divisor. -32768 has no 16-bit magnitude
// and stays, with the kernel negated.
int16_t NormaliseDivisor(int16_t given, const CoefficientSums& sums, KernelMatrix& kernel);

}  // namespace rx::filter
