// The normalised divisor D as the finishing step applies it: 1 leaves a sum as
// it is; 2, 4, … 64 shift arithmetically (rounding toward minus infinity, so
// -3 ÷ 2 gives -2); every other D divides with truncation toward zero (-4 ÷ 3
// gives -1), D = -32768 included.
#pragma once

#include <cstdint>

#include "simd/dispatch.h"

namespace rx::filter {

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
  // The rule of this divisor applied to one sum.
  int16_t Apply(int16_t sum) const;

 private:
  int16_t value_;
  Rule rule_ = Rule::kNone;
  int shift_ = 0;
  uint32_t magic_ = 1;
  int magicShift_ = 0;
  bool negative_ = false;
};

// The three rules as functors, inlined into the pixel loops of every build. They
// hold the divisor by value, so the loops keep its numbers in registers.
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

}  // namespace rx::filter
