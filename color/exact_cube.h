// The cube of a double, rounded once to the nearest double. LAB to RGB cubes its
// three terms; the C run-time libraries' pow(x, 3.0) round differently in the
// last bit for some arguments (neither is correctly rounded everywhere), which
// moves truncated bytes, so the library forms the cube itself and every build
// gives the same bytes.
#pragma once

#include <cmath>

namespace rx::color {

namespace detail {

// a = hi + lo exactly, each half with at most 26 significant bits (Veltkamp).
inline void SplitHalves(double a, double& hi, double& lo) {
  constexpr double kSplitter = 134217729.0;  // 2^27 + 1
  const double c = kSplitter * a;
  hi = c - (c - a);
  lo = a - hi;
}

// a × b = product + error exactly (Dekker), without a fused multiply-add:
// the library is built with contraction off, so these steps round one by one.
inline double ExactProduct(double a, double b, double& error) {
  const double product = a * b;
  double ah, al, bh, bl;
  SplitHalves(a, ah, al);
  SplitHalves(b, bh, bl);
  error = ((ah * bh - product) + ah * bl + al * bh) + al * bl;
  return product;
}

}  // namespace detail

// x³ to nearest: x² = p + e1 and p·x = q + e2 exactly, so x³ = q + e2 + e1·x, and
// the correction e2 + e1·x lies far below q's last bit. Huge and non-finite
// arguments (never produced by the byte encodings) go to pow.
inline double ExactCube(double x) {
  if (!(std::fabs(x) < 1e100)) return std::pow(x, 3.0);
  double e1, e2;
  const double p = detail::ExactProduct(x, x, e1);
  const double q = detail::ExactProduct(p, x, e2);
  return q + (e2 + e1 * x);
}

// pow(0.01, 0.3333333333333333), correctly rounded, as a constant so that no run
// time's pow decides it.
inline constexpr double kCubeRootOfHundredth = 0x1.b93a6cec0b3b2p-3;

}  // namespace rx::color
