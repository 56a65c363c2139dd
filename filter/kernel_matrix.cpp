/*
 * Lays a coefficient list out as a matrix, sums its positive and negative entries, and derives the
 * divisor from those sums, so CheckCoefficients comes before NormaliseDivisor.
 */
#include "filter/kernel_matrix.h"

#include <cstdlib>

namespace rx::filter {

KernelMatrix KernelFromList(const int16_t* list, int kernelSize) {
  KernelMatrix kernel;
  // At size 3, entry 5 lands in k[2][1].
  for (int n = 0; n < kernelSize * kernelSize; ++n)
    kernel.k[n % kernelSize][n / kernelSize] = list[n];
  return kernel;
}

CoefficientSums CheckCoefficients(const KernelMatrix& kernel) {
  CoefficientSums sums;
  bool magnitudesFit = true;
  for (const auto& row : kernel.k) {
    for (int16_t c : row) {
      // Widened first, because the magnitude of -32768 needs more than 16 bits.
      int32_t value = c;
      if (std::abs(value) > kCoefficientLimit) magnitudesFit = false;
      if (value >= 0)
        sums.positive += value;
      else
        sums.negative -= value;
    }
  }
  sums.withinLimits = magnitudesFit && sums.positive <= kCoefficientLimit &&
                      sums.negative <= kCoefficientLimit;
  return sums;
}

int16_t NormaliseDivisor(int16_t given, const CoefficientSums& sums, KernelMatrix& kernel) {
  // Within the limits P - N stays in ±127, so the cast loses nothing; P = 4, N = 6 gives -2, then
  // 2 with the kernel negated.
  int16_t divisor = given != 0 ? given : static_cast<int16_t>(sums.positive - sums.negative);
  if (divisor == 0) return 1;
  if (divisor < 0) {
    for (auto& row : kernel.k)
      for (int16_t& c : row) c = static_cast<int16_t>(-c);
    // -(-32768) wraps back to -32768, which is what the filter then divides by.
    divisor = static_cast<int16_t>(-divisor);
  }
  return divisor;
}

}  // namespace rx::filter
