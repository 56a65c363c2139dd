// The convolution kernels of the filter jobs, for the library's calls and for the
// peers' equivalents: a caller kernel of each size and the built-in kernels.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace rxbench {

// A caller kernel (coefficient list plus divisor 0, so the divisor becomes the
// coefficient sum) with every coefficient in use and no two kernel rows alike,
// so no engine can skip products.
inline std::vector<short> CallerKernel(int size) {
  std::vector<short> list(size_t(size * size) + 1);
  for (int n = 0; n < size * size; ++n) list[size_t(n)] = short((n * 7 + 3) % 9 - 4);
  list[size_t(size / 2 * size + size / 2)] = 40;
  list.back() = 0;
  return list;
}

// A square kernel with its divisor, row by row.
struct Kernel {
  int size = 0;
  std::vector<int> weights;
  int divisor = 1;
  std::vector<float> Normalised() const {
    std::vector<float> out;
    for (int w : weights) out.push_back(float(w) / float(divisor));
    return out;
  }
};

inline Kernel CallerKernelMatrix(int size) {
  const std::vector<short> list = CallerKernel(size);
  Kernel k{size, {}, 0};
  for (int n = 0; n < size * size; ++n) {
    k.weights.push_back(list[size_t(n)]);
    k.divisor += list[size_t(n)];
  }
  return k;
}

inline Kernel BuiltinKernel(const std::string& name) {
  if (name == "blur3") return {3, {1, 2, 1, 2, 4, 2, 1, 2, 1}, 16};
  if (name == "sharpen3") return {3, {0, -1, 0, -1, 5, -1, 0, -1, 0}, 1};
  if (name == "average7") return {7, std::vector<int>(49, 1), 49};
  return {};
}

}  // namespace rxbench
