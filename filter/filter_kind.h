// The filter kinds a convolution request names, the kernel sizes each runs at,
// and the largest kernel any of them uses.
#pragma once

#include <cstdint>

namespace rx::filter {

enum class FilterKind : uint16_t {
  kUserKernel = 1,   // the caller's coefficient list
  kKernelFile = 2,   // coefficients read from a kernel file
  kAverage = 3,
  kBlur = 4,
  kSharpen = 5,
  kSharpenMore = 6,
};

inline constexpr int kMaxKernelSize = 7;

// Whether `kind` is a known code and runs at `kernelSize`. Only the odd sizes
// have row schedules; 7 only for the caller's kernels and Average.
constexpr bool KindRunsAtSize(uint16_t kind, uint16_t kernelSize) {
  if (kind < 1 || kind > 6) return false;
  if (kernelSize != 3 && kernelSize != 5 && kernelSize != 7) return false;
  if (kernelSize == 7)
    return kind == uint16_t(FilterKind::kUserKernel) || kind == uint16_t(FilterKind::kAverage);
  return true;
}

}  // namespace rx::filter
