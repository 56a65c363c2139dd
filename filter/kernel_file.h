// Kernel files: headerless, kernelSize² coefficients then the divisor, each a
// little-endian signed 16-bit value, in the order of a caller's coefficient list.
// Nothing in the file says its kernel size; the request's size says how much to
// read, and bytes after the divisor are never read.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "filter/filter_kind.h"

namespace rx::filter {

// Coefficient list plus divisor, as many entries as the kernel size uses.
using KernelList = std::array<int16_t, kMaxKernelSize * kMaxKernelSize + 1>;

constexpr uint32_t KernelFileBytes(int kernelSize) {
  return static_cast<uint32_t>(kernelSize * kernelSize * 2 + 2);
}

// Reads the list with one read of exactly KernelFileBytes(kernelSize) bytes.
// Empty when the file cannot be opened or holds fewer bytes than that (a short
// file would leave coefficients and divisor undefined).
std::optional<KernelList> ReadKernelFile(const char16_t* path, int kernelSize);

}  // namespace rx::filter
