// The row engine for a caller's or a file's kernel, written out per kernel size.
#pragma once

#include <cstdint>

#include "filter/accumulator_ring.h"
#include "filter/kernel_matrix.h"
#include "filter/row_accumulate.h"
#include "filter/row_engine.h"

namespace rx::filter {

template <int Size>
class GeneralRowEngine {
 public:
  static constexpr int kSize = Size;

  explicit GeneralRowEngine(const KernelMatrix& kernel) {
    for (int a = 0; a < Size; ++a)
      for (int b = 0; b < Size; ++b) rows_[a].c[b] = kernel.k[a][b];
    for (int a = 0; a < Size - 1; ++a) {
      bool same = true;
      bool zero = true;
      for (int b = 0; b < Size; ++b) {
        same = same && rows_[a].c[b] == rows_[Size - 1].c[b];
        zero = zero && rows_[a].c[b] == 0;
      }
      // A zero row adds nothing; a row equal to the newest adds what the newest
      // entry receives, so it is added from there instead of recomputed.
      plan_[a] = zero ? Plan::kNothing : same ? Plan::kAddNewest : Plan::kConvolve;
    }
  }

  RX_KERNEL_INLINE void operator()(const uint8_t* sourceRow, uint32_t greyMode, int64_t width,
                                   const RowWindow& window) const {
    const uint16_t* grey = StoreGreyRow<Size>(sourceRow, greyMode, width, window);
    uint16_t* newest = Cells(window.entry[Size - 1]);
    AccumulateKernelRow<Size, true>(newest, grey, width, rows_[Size - 1]);
    for (int a = 0; a < Size - 1; ++a) {
      switch (plan_[a]) {
        case Plan::kNothing:
          break;
        case Plan::kAddNewest:
          AddCells(Cells(window.entry[a]), newest, width);
          break;
        case Plan::kConvolve:
          AccumulateKernelRow<Size, false>(Cells(window.entry[a]), grey, width, rows_[a]);
          break;
      }
    }
  }

 private:
  enum class Plan : uint8_t { kNothing, kAddNewest, kConvolve };
  RuntimeRow<Size> rows_[static_cast<size_t>(Size)];
  Plan plan_[static_cast<size_t>(Size)] = {};
};

// One source step of the general engine: kernelSize 3, 5 or 7 with any kernel
// that passed the coefficient checks; other sizes do nothing. The divisor is not
// used here (the finishing step divides).
void GeneralKernelEngine(const uint8_t* sourceRow, uint32_t greyMode, int64_t width,
                         const RowWindow& window, int kernelSize, const KernelMatrix& kernel,
                         int16_t divisor);

}  // namespace rx::filter
