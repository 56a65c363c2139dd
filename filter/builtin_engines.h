// The row engines of the built-in filters: the general engine's work with the
// kernel fixed at compile time, so every contribution is a constant multiple of
// a grey value (shifts and additions), zero taps vanish, and kernel rows equal to
// the newest row are added from it rather than recomputed.
#pragma once

#include <cstdint>
#include <utility>

#include "filter/accumulator_ring.h"
#include "filter/builtin_kernels.h"
#include "filter/row_accumulate.h"
#include "filter/row_engine.h"

namespace rx::filter {

template <FilterKind Kind, int Size>
class BuiltinRowEngine {
 public:
  static constexpr int kSize = Size;
  static_assert(BuiltinKernelIndex(Kind, Size) >= 0, "no built-in kernel of this size");
  static constexpr BuiltinKernel kKernel = kBuiltinKernels[BuiltinKernelIndex(Kind, Size)];

  RX_KERNEL_INLINE void operator()(const uint8_t* sourceRow, uint32_t greyMode, int64_t width,
                                   const RowWindow& window) const {
    const uint16_t* grey = StoreGreyRow<Size>(sourceRow, greyMode, width, window);
    uint16_t* newest = Cells(window.entry[Size - 1]);
    AccumulateKernelRow<Size, true>(newest, grey, width, Row<Size - 1>{});
    AddKernelRows(window, newest, grey, width, std::make_integer_sequence<int, Size - 1>{});
  }

 private:
  template <int A>
  struct Row {
    constexpr int16_t operator[](int b) const { return kKernel.k[A][b]; }
  };

  static constexpr bool SameAsNewest(int a) {
    for (int b = 0; b < Size; ++b)
      if (kKernel.k[a][b] != kKernel.k[Size - 1][b]) return false;
    return true;
  }
  static constexpr bool IsZero(int a) {
    for (int b = 0; b < Size; ++b)
      if (kKernel.k[a][b] != 0) return false;
    return true;
  }

  template <int... A>
  RX_KERNEL_INLINE static void AddKernelRows(const RowWindow& window, const uint16_t* newest,
                                             const uint16_t* grey, int64_t width,
                                             std::integer_sequence<int, A...>) {
    (AddKernelRow<A>(Cells(window.entry[A]), newest, grey, width), ...);
  }

  template <int A>
  RX_KERNEL_INLINE static void AddKernelRow(uint16_t* out, const uint16_t* newest,
                                            const uint16_t* grey, int64_t width) {
    if constexpr (IsZero(A)) {
      return;
    } else if constexpr (SameAsNewest(A)) {
      AddCells(out, newest, width);
    } else {
      AccumulateKernelRow<Size, false>(out, grey, width, Row<A>{});
    }
  }
};

// One source step of the built-in engine of `kind` at `kernelSize`; a size the
// kind has no kernel for adds nothing.
void BuiltinKernelEngine(FilterKind kind, const uint8_t* sourceRow, uint32_t greyMode,
                         int64_t width, const RowWindow& window, int kernelSize);

}  // namespace rx::filter
