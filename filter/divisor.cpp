/*
 * Settles a divisor's rule and constants once, in the constructor, so that each sum then costs at
 * most a shift or a multiplication instead of a division.
 */
#include "filter/divisor.h"

namespace rx::filter {

Divisor::Divisor(int16_t divisor) : value_(divisor) {
  const int32_t magnitude = divisor < 0 ? -int32_t{divisor} : int32_t{divisor};
  negative_ = divisor < 0;
  if (divisor == 1) {
    rule_ = Rule::kNone;
    return;
  }
  // Negative powers of two, and 128 upward, match nothing here and are truncated.
  for (int s = 1; s <= 6; ++s) {
    if (divisor == (1 << s)) {
      rule_ = Rule::kShift;
      shift_ = s;
      return;
    }
  }
  rule_ = Rule::kTruncate;
  int log2Ceiling = 0;
  while ((int32_t{1} << log2Ceiling) < magnitude) ++log2Ceiling;
  // D = 3 gives shift 17 and multiplier 43691; a sum of -4 becomes 4 × 43691 >> 17 = 1, negated to
  // -1.
  magicShift_ = 15 + log2Ceiling;
  const uint64_t scale = uint64_t{1} << magicShift_;
  magic_ = static_cast<uint32_t>((scale + static_cast<uint64_t>(magnitude) - 1) /
                                 static_cast<uint64_t>(magnitude));
}

int16_t Divisor::Apply(int16_t sum) const {
  switch (rule_) {
    case Rule::kNone: return sum;
    case Rule::kShift: return Shift(sum);
    case Rule::kTruncate: return Truncate(sum);
  }
  return sum;
}

}  // namespace rx::filter
