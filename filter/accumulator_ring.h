// The ring of accumulator rows and the window over it. Each ring row serves one
// output row: cells 0 … W-1 collect its kernel sums, cells W … 2W-1 hold the grey
// values of its own source row. The window names, at each source step, which
// ring row stands for each of the kernelSize pending output rows.
#pragma once

#include <cstdint>

#include "filter/filter_kind.h"
#include "simd/dispatch.h"

namespace rx::filter {

// kernelSize rows of 2 × width signed 16-bit cells in one block.
class AccumulatorRing {
 public:
  static constexpr uint64_t BlockBytes(int kernelSize, int64_t width) {
    return static_cast<uint64_t>(kernelSize) * static_cast<uint64_t>(width) * 4;
  }
  // `block` is the locked ring block of BlockBytes(kernelSize, width) bytes.
  AccumulatorRing(uint8_t* block, int kernelSize, int64_t width)
      : cells_(reinterpret_cast<int16_t*>(block)), kernelSize_(kernelSize), width_(width) {}

  int16_t* Row(int i) const { return cells_ + static_cast<int64_t>(i) * 2 * width_; }
  int kernelSize() const { return kernelSize_; }
  int64_t width() const { return width_; }

 private:
  int16_t* cells_;
  int kernelSize_;
  int64_t width_;
};

// Entry k refers to the ring row that serves output row y - h + k at source step
// y: entry 0 is finished at this step, entry kernelSize - 1 is the newest and
// receives its first contributions, entry h belongs to the step's own source
// row. Output rows above the image all share the scratch row R(kernelSize - 1).
struct RowWindow {
  int16_t* entry[kMaxKernelSize] = {};

  // Moves the window to source step y (steps run from -h up, one at a time).
  void Step(int64_t y, const AccumulatorRing& ring);
};

// The ring's signed cells add with wrap-around; the kernels work on them as the
// unsigned type of the same width, whose arithmetic wraps by definition.
inline uint16_t* Cells(int16_t* row) { return reinterpret_cast<uint16_t*>(row); }
inline const uint16_t* Cells(const int16_t* row) { return reinterpret_cast<const uint16_t*>(row); }

// The low 16 bits of coefficient × grey, which is what a cell adds. Formed in
// unsigned arithmetic, whose wrap-around is defined for every input.
RX_KERNEL_INLINE uint16_t Product(int16_t coefficient, uint16_t grey) {
  return static_cast<uint16_t>(static_cast<uint32_t>(static_cast<uint16_t>(coefficient)) * grey);
}

}  // namespace rx::filter
