// Finishing an output row: divide each kernel sum by the normalised divisor, take
// the grey delta (quotient minus the pixel's own grey) and move all three
// channels of the pixel by it, clamped to 0 … 255. Bytes after a row's last
// pixel are never written.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "filter/accumulator_ring.h"
#include "simd/dispatch.h"

namespace rx::filter {

// The normalised divisor D as the finishing step applies it: 1 leaves a sum as
// it is; 2, 4, … 64 shift arithmetically (rounding toward minus infinity, so
// -3 ÷ 2 gives -2); every other D divides with truncation toward zero (-4 ÷ 3
// gives -1), D = -32768 included.
class Divisor {
 public:
  enum class Rule : uint8_t { kNone, kShift, kTruncate };

  explicit Divisor(int16_t divisor);

  Rule rule() const { return rule_; }
  int16_t value() const { return value_; }

  RX_KERNEL_INLINE int16_t Shift(int16_t sum) const {
    return static_cast<int16_t>(sum >> shift_);
  }
  // Truncating division by multiplication: with |sum| <= 2^15, |D| in 2^(L-1)
  // < |D| <= 2^L, k = 15 + L and M = ceil(2^k / |D|) < 2^16, the error of
  // |sum| × M / 2^k stays below 1/|D|, so its floor is the exact quotient.
  RX_KERNEL_INLINE int16_t Truncate(int16_t sum) const {
    const uint32_t magnitude = static_cast<uint32_t>(sum < 0 ? -int32_t{sum} : int32_t{sum});
    const int32_t q = static_cast<int32_t>((magnitude * magic_) >> magicShift_);
    return static_cast<int16_t>((sum < 0) != negative_ ? -q : q);
  }
  int16_t Apply(int16_t sum) const {
    switch (rule_) {
      case Rule::kNone: return sum;
      case Rule::kShift: return Shift(sum);
      case Rule::kTruncate: return Truncate(sum);
    }
    return sum;
  }

 private:
  int16_t value_;
  Rule rule_ = Rule::kNone;
  int shift_ = 0;
  uint32_t magic_ = 1;
  int magicShift_ = 0;
  bool negative_ = false;
};

namespace finish_detail {

// The three divide rules as functors, inlined into the pixel loops.
struct KeepSum {
  RX_KERNEL_INLINE int16_t operator()(int16_t sum) const { return sum; }
};
struct ShiftSum {
  Divisor divisor;
  RX_KERNEL_INLINE int16_t operator()(int16_t sum) const { return divisor.Shift(sum); }
};
struct TruncateSum {
  Divisor divisor;
  RX_KERNEL_INLINE int16_t operator()(int16_t sum) const { return divisor.Truncate(sum); }
};

// Pixels finished per pass over the stack buffer below.
constexpr int64_t kChunk = 512;

// Pass 1, contiguous 16-bit cells: the quotient's grey delta, in place of the
// sum. A delta beyond ±255 moves every channel as far as ±255 does, so it is
// clamped there, which keeps the byte pass's sums inside 16 bits.
template <class Divide>
RX_KERNEL_INLINE void DeltasInPlace(uint16_t* __restrict cells,
                                           const uint16_t* __restrict grey, int64_t count,
                                           Divide divide) {
  for (int64_t x = 0; x < count; ++x) {
    const int16_t q = divide(static_cast<int16_t>(cells[x]));
    const auto d = static_cast<int16_t>(static_cast<uint16_t>(q) - grey[x]);
    cells[x] = static_cast<uint16_t>(std::clamp<int16_t>(d, -255, 255));
  }
}

// Pass 2: each pixel's delta repeated for its three bytes. One 64-bit store per
// pixel writes four lanes; the fourth is overwritten by the next pixel.
RX_KERNEL_INLINE void SpreadDeltas(const uint16_t* deltas, int64_t count,
                                          int16_t* perByte) {
  for (int64_t x = 0; x < count; ++x) {
    const uint64_t lanes = uint64_t{deltas[x]} * 0x0001000100010001u;
    std::memcpy(perByte + 3 * x, &lanes, sizeof lanes);
  }
}

// Pass 3, contiguous bytes: every channel moves by its pixel's delta, clamped.
RX_KERNEL_INLINE void MoveBytes(const uint8_t* source, uint8_t* output,
                                       const int16_t* __restrict perByte, int64_t bytes) {
  if (source == output) {
    for (int64_t i = 0; i < bytes; ++i)
      output[i] = static_cast<uint8_t>(std::clamp(output[i] + perByte[i], 0, 255));
  } else {
    const uint8_t* __restrict in = source;
    uint8_t* __restrict out = output;
    for (int64_t i = 0; i < bytes; ++i)
      out[i] = static_cast<uint8_t>(std::clamp(in[i] + perByte[i], 0, 255));
  }
}

// The same as passes 2 and 3 in one loop over pixels: what a target with byte
// shuffles vectorises directly (the baseline cannot gather 3-byte pixels).
RX_KERNEL_INLINE void MovePixels(const uint8_t* source, uint8_t* output,
                                 const uint16_t* __restrict deltas, int64_t count) {
  if (source == output) {
    for (int64_t x = 0; x < count; ++x) {
      const int d = static_cast<int16_t>(deltas[x]);
      uint8_t* p = output + 3 * x;
      p[0] = static_cast<uint8_t>(std::clamp(p[0] + d, 0, 255));
      p[1] = static_cast<uint8_t>(std::clamp(p[1] + d, 0, 255));
      p[2] = static_cast<uint8_t>(std::clamp(p[2] + d, 0, 255));
    }
  } else {
    const uint8_t* __restrict in = source;
    uint8_t* __restrict out = output;
    for (int64_t x = 0; x < count; ++x) {
      const int d = static_cast<int16_t>(deltas[x]);
      out[3 * x] = static_cast<uint8_t>(std::clamp(in[3 * x] + d, 0, 255));
      out[3 * x + 1] = static_cast<uint8_t>(std::clamp(in[3 * x + 1] + d, 0, 255));
      out[3 * x + 2] = static_cast<uint8_t>(std::clamp(in[3 * x + 2] + d, 0, 255));
    }
  }
}

template <bool ByteShuffles, class Divide>
RX_KERNEL_INLINE void FinishPixels(uint16_t* sums, const uint16_t* grey, int64_t width,
                                   const uint8_t* source, uint8_t* output, Divide divide) {
  [[maybe_unused]] int16_t perByte[ByteShuffles ? 1 : 3 * kChunk + 1];
  for (int64_t first = 0; first < width; first += kChunk) {
    const int64_t count = std::min(kChunk, width - first);
    DeltasInPlace(sums + first, grey + first, count, divide);
    if constexpr (ByteShuffles) {
      MovePixels(source + 3 * first, output + 3 * first, sums + first, count);
    } else {
      SpreadDeltas(sums + first, count, perByte);
      MoveBytes(source + 3 * first, output + 3 * first, perByte, 3 * count);
    }
  }
}

}  // namespace finish_detail

// Finishes one output row of `width` pixels from its ring row (sums in cells
// 0 … W-1, greys in W … 2W-1), dividing the sums in place. `source` is the
// unfiltered source row; `output` may be the same memory (filtering in place).
// ByteShuffles picks the loop shape that vectorises on the build's target.
template <bool ByteShuffles>
RX_KERNEL_INLINE void FinishRow(int16_t* ringRow, int64_t width, const uint8_t* source,
                                uint8_t* output, const Divisor& divisor) {
  using namespace finish_detail;
  uint16_t* sums = Cells(ringRow);
  const uint16_t* grey = sums + width;
  // The rule's numbers travel by value, so the loops keep them in registers.
  switch (divisor.rule()) {
    case Divisor::Rule::kNone:
      FinishPixels<ByteShuffles>(sums, grey, width, source, output, KeepSum{});
      break;
    case Divisor::Rule::kShift:
      FinishPixels<ByteShuffles>(sums, grey, width, source, output, ShiftSum{divisor});
      break;
    case Divisor::Rule::kTruncate:
      FinishPixels<ByteShuffles>(sums, grey, width, source, output, TruncateSum{divisor});
      break;
  }
}

}  // namespace rx::filter
