// The end of a span walk shared by the block walkers of every width
// (wide::WideSpan, eight pixels per block, and wide16::WideSpan, sixteen): the
// pixels after the last whole block are copied into a zeroed block, the kernel
// runs on it, the undecided ones among them are redone exactly, and the real
// pixels are copied out.
//
// It carries no target of its own, so the walker of each level inlines it into
// its own build. The kernel's block itself, marked with that level's target,
// can only be inlined into a function of that target, so the walker calls it
// between the two halves here: TailBlock takes the pixels in, the walker runs
// kernel.Block(tail.in, tail.out), and Finish takes its result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "simd/dispatch.h"

namespace rx::kernels::wide {

// The pixels of a kernel's block: sixteen-lane kernels (AVX-512) say so with
// kLanes, the eight-lane ones (AVX2) need not.
template <class Kernel>
constexpr size_t LanesOf() {
  if constexpr (requires { Kernel::kLanes; }) {
    return Kernel::kLanes;
  } else {
    return 8;
  }
}

template <size_t kLanes, class Kernel>
struct TailBlock {
  static constexpr size_t kIn = Kernel::kInBytes;
  static constexpr size_t kOut = Kernel::kOutBytes;
  static_assert(kLanes <= 16 && kIn <= 4 && kOut <= 4, "a block of at most 16 pixels of 4 bytes");

  // The last `rest` (0 < rest < kLanes) pixels of a span from `src`.
  RX_KERNEL_INLINE TailBlock(const uint8_t* src, size_t rest) : rest_(rest) {
    std::memcpy(in, src, rest * kIn);
  }

  // Redoes the real pixels among `undecided` (the block's result) exactly and
  // writes the real pixels to `dst`.
  RX_KERNEL_INLINE void Finish(const Kernel& kernel, unsigned undecided, uint8_t* dst) {
    for (unsigned redo = undecided & ((1u << rest_) - 1); redo != 0; redo &= redo - 1) {
      const unsigned k = static_cast<unsigned>(__builtin_ctz(redo));
      kernel.Exact(in + k * kIn, out + k * kOut);
    }
    std::memcpy(dst, out, rest_ * kOut);
  }

  alignas(64) uint8_t in[kLanes * 4] = {};
  alignas(64) uint8_t out[kLanes * 4];

 private:
  size_t rest_;
};

}  // namespace rx::kernels::wide
