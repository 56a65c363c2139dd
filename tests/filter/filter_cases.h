// Every filter kind and size the requests accept, each with the restated filter
// the library must equal: the nine built-in kernels and seeded caller kernels of
// sizes 3, 5 and 7 (random coefficients within the limits, given divisors that
// take every rounding path).
#pragma once

#include <cmath>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "convolution_calls.h"
#include "reference.h"

namespace filter_test {

struct FilterCase {
  std::string name;
  WORD kind;
  WORD size;
  std::vector<short> list;  // kind 1 only
  filter_ref::Filter filter;
  // The built-in kernels and one caller kernel per size: the cases that also
  // run on the large images (the caller kernels' rounding paths need only small).
  bool core = false;
};

inline void PrintTo(const FilterCase& c, std::ostream* os) { *os << c.name; }

// A random caller kernel whose positive and negative sums each stay within 127.
inline std::vector<short> RandomKernel(int size, int divisor, std::mt19937& rng) {
  std::vector<short> list(static_cast<size_t>(size * size) + 1, 0);
  std::uniform_int_distribution<int> coefficient(-40, 40);
  int positive = 0, negative = 0;
  for (int n = 0; n < size * size; ++n) {
    int c = coefficient(rng);
    if (rng() % 4 == 0) c = 0;
    if (c >= 0 && positive + c <= 127) positive += c;
    else if (c < 0 && negative - c <= 127) negative -= c;
    else c = 0;
    list[static_cast<size_t>(n)] = static_cast<short>(c);
  }
  list.back() = static_cast<short>(divisor);
  return list;
}

inline FilterCase UserCase(std::string name, std::vector<short> list) {
  const int size = static_cast<int>(std::lround(std::sqrt(double(list.size() - 1))));
  FilterCase c{std::move(name), 1, static_cast<WORD>(size), list, {}};
  c.filter = filter_ref::FromList(AsInts(list), size, list.back());
  return c;
}

inline std::vector<FilterCase> AllFilters() {
  std::vector<FilterCase> cases;
  const char* names[] = {"", "", "", "Average", "Blur", "Sharpen", "SharpenMore"};
  for (auto [kind, size] : std::vector<std::pair<int, int>>{
           {3, 3}, {3, 5}, {3, 7}, {4, 3}, {4, 5}, {5, 3}, {5, 5}, {6, 3}, {6, 5}})
    cases.push_back({std::string(names[kind]) + std::to_string(size), static_cast<WORD>(kind),
                     static_cast<WORD>(size), {}, filter_ref::Builtin(kind, size), true});

  std::mt19937 rng(20240607);
  // Given divisors: 0 (coefficient sum), shifts, truncations, negatives.
  const int divisors[] = {0, 1, 2, 3, 7, 16, 64, 128, 100, -2, -3, -32768};
  for (int size : {3, 5, 7}) {
    for (int divisor : divisors) {
      std::string name = "User" + std::to_string(size) + "Div";
      name += divisor < 0 ? "Minus" : "";
      name += std::to_string(divisor < 0 ? -divisor : divisor);
      cases.push_back(UserCase(name, RandomKernel(size, divisor, rng)));
      cases.back().core = divisor == 3;
    }
    // Kernel rows repeated (the first equal to the newest) and a zero row:
    // rows the engine adds from the newest row or skips.
    std::vector<short> repeated = RandomKernel(size, 0, rng);
    for (int n = 0; n < size * size; ++n) {
      const int a = n % size, b = n / size;
      if (a == 0) repeated[static_cast<size_t>(n)] = repeated[static_cast<size_t>(b * size + size - 1)];
      if (a == 1) repeated[static_cast<size_t>(n)] = 0;
    }
    // Keep the limits: the copied row may push the sums over.
    int positive = 0, negative = 0;
    for (int n = 0; n < size * size; ++n) {
      short& c = repeated[static_cast<size_t>(n)];
      if (c >= 0) positive += c; else negative -= c;
    }
    if (positive > 127 || negative > 127)
      for (int n = 0; n < size * size; ++n) repeated[static_cast<size_t>(n)] /= 2;
    cases.push_back(UserCase("User" + std::to_string(size) + "RepeatedRows", repeated));
  }
  return cases;
}

}  // namespace filter_test
