// Finishing an output row: divide each kernel sum by the normalised divisor, take
// the grey delta (quotient minus the pixel's own grey) and move all three
// channels of the pixel by it, clamped to 0 … 255. Bytes after a row's last
// pixel are never written.
#pragma once

#include <cstdint>

#define RX_FILTER_DIVIDE_INLINE [[gnu::always_inline]] inline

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

  RX_FILTER_DIVIDE_INLINE int16_t Shift(int16_t sum) const {
    return static_cast<int16_t>(sum >> shift_);
  }
  // Truncating division by multiplication: with |sum| <= 2^15, |D| in 2^(L-1)
  // < |D| <= 2^L, k = 15 + L and M = ceil(2^k / |D|) < 2^16, the error of
  // |sum| × M / 2^k stays below 1/|D|, so its floor is the exact quotient.
  RX_FILTER_DIVIDE_INLINE int16_t Truncate(int16_t sum) const {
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

// Finishes one output row of `width` pixels from its ring row (sums in cells
// 0 … W-1, greys in W … 2W-1), dividing the sums in place. `source` is the
// unfiltered source row; `output` may be the same memory (filtering in place).
void FinishRow(int16_t* ringRow, int64_t width, const uint8_t* source, uint8_t* output,
               const Divisor& divisor);

}  // namespace rx::filter
