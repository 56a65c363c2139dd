// The kernels of the built-in filters, one table. Each is symmetric under
// transposition and mirroring, so the orientation of a coefficient list does not
// matter for them, and each sums to its divisor, so uniform areas keep their
// grey value.
#pragma once

#include <cstdint>

#include "filter/filter_kind.h"

namespace rx::filter {

struct BuiltinKernel {
  FilterKind kind;
  int size;
  int16_t divisor;
  int16_t k[kMaxKernelSize][kMaxKernelSize];  // k[a][b]: kernel row a, column b
};

inline constexpr BuiltinKernel kBuiltinKernels[] = {
    {FilterKind::kAverage, 3, 9, {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}},
    {FilterKind::kAverage, 5, 25,
     {{1, 1, 1, 1, 1}, {1, 1, 1, 1, 1}, {1, 1, 1, 1, 1}, {1, 1, 1, 1, 1}, {1, 1, 1, 1, 1}}},
    {FilterKind::kAverage, 7, 49,
     {{1, 1, 1, 1, 1, 1, 1},
      {1, 1, 1, 1, 1, 1, 1},
      {1, 1, 1, 1, 1, 1, 1},
      {1, 1, 1, 1, 1, 1, 1},
      {1, 1, 1, 1, 1, 1, 1},
      {1, 1, 1, 1, 1, 1, 1},
      {1, 1, 1, 1, 1, 1, 1}}},
    {FilterKind::kBlur, 3, 16, {{1, 2, 1}, {2, 4, 2}, {1, 2, 1}}},
    {FilterKind::kBlur, 5, 44,
     {{0, 1, 1, 1, 0}, {1, 2, 4, 2, 1}, {1, 4, 8, 4, 1}, {1, 2, 4, 2, 1}, {0, 1, 1, 1, 0}}},
    {FilterKind::kSharpen, 3, 1, {{0, -1, 0}, {-1, 5, -1}, {0, -1, 0}}},
    // Alternating 1 and 2 along the border, not a plain ring of equal weights.
    {FilterKind::kSharpen, 5, 1,
     {{-1, -2, -1, -2, -1},
      {-2, 1, 3, 1, -2},
      {-1, 3, 9, 3, -1},
      {-2, 1, 3, 1, -2},
      {-1, -2, -1, -2, -1}}},
    {FilterKind::kSharpenMore, 3, 1, {{-1, -1, -1}, {-1, 9, -1}, {-1, -1, -1}}},
    {FilterKind::kSharpenMore, 5, 1,
     {{-1, -2, -4, -2, -1},
      {-2, 1, 4, 1, -2},
      {-4, 4, 17, 4, -4},
      {-2, 1, 4, 1, -2},
      {-1, -2, -4, -2, -1}}},
};

// Where the built-in kernel of `kind` at `size` stands in the table, or -1 when
// the kind has none there. (An index rather than a pointer: compilers do not all
// take a pointer compared with null as a constant expression.)
constexpr int BuiltinKernelIndex(FilterKind kind, int size) {
  int index = 0;
  for (const BuiltinKernel& kernel : kBuiltinKernels) {
    if (kernel.kind == kind && kernel.size == size) return index;
    ++index;
  }
  return -1;
}

// The built-in kernel of `kind` at `size`, or null when the kind has none there.
constexpr const BuiltinKernel* FindBuiltinKernel(FilterKind kind, int size) {
  const int index = BuiltinKernelIndex(kind, size);
  return index < 0 ? nullptr : &kBuiltinKernels[index];
}

}  // namespace rx::filter
