#include "filter/finish_row.h"

#include <algorithm>

#include "filter/accumulator_ring.h"

namespace rx::filter {

Divisor::Divisor(int16_t divisor) : value_(divisor) {
  const int32_t magnitude = divisor < 0 ? -int32_t{divisor} : int32_t{divisor};
  negative_ = divisor < 0;
  if (divisor == 1) {
    rule_ = Rule::kNone;
    return;
  }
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
  magicShift_ = 15 + log2Ceiling;
  const uint64_t scale = uint64_t{1} << magicShift_;
  magic_ = static_cast<uint32_t>((scale + static_cast<uint64_t>(magnitude) - 1) /
                                 static_cast<uint64_t>(magnitude));
}

namespace {

RX_FILTER_DIVIDE_INLINE uint8_t Clamp(int32_t v) {
  return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

// Pixel loop with the divide rule fixed, so each rule is its own tight loop.
// In place, each byte is read just before the same byte is written.
template <class Divide>
RX_FILTER_DIVIDE_INLINE void FinishPixels(const uint16_t* __restrict sums,
                                          const uint16_t* __restrict grey, int64_t width,
                                          const uint8_t* source, uint8_t* output,
                                          Divide divide) {
  for (int64_t x = 0; x < width; ++x) {
    const int16_t q = divide(static_cast<int16_t>(sums[x]));
    const int32_t d = static_cast<int16_t>(static_cast<uint16_t>(q) - grey[x]);
    const uint8_t* in = source + 3 * x;
    uint8_t* out = output + 3 * x;
    const uint8_t b = in[0], g = in[1], r = in[2];
    out[0] = Clamp(b + d);
    out[1] = Clamp(g + d);
    out[2] = Clamp(r + d);
  }
}

template <class Divide>
void FinishPixelsByPlace(const uint16_t* sums, const uint16_t* grey, int64_t width,
                         const uint8_t* source, uint8_t* output, Divide divide) {
  if (source == output)
    FinishPixels(sums, grey, width, output, output, divide);
  else
    FinishPixels(sums, grey, width, source, output, divide);
}

}  // namespace

void FinishRow(const int16_t* ringRow, int64_t width, const uint8_t* source, uint8_t* output,
               const Divisor& divisor) {
  const uint16_t* sums = Cells(ringRow);
  const uint16_t* grey = sums + width;
  switch (divisor.rule()) {
    case Divisor::Rule::kNone:
      FinishPixelsByPlace(sums, grey, width, source, output, [](int16_t s) { return s; });
      break;
    case Divisor::Rule::kShift:
      FinishPixelsByPlace(sums, grey, width, source, output,
                          [&divisor](int16_t s) { return divisor.Shift(s); });
      break;
    case Divisor::Rule::kTruncate:
      FinishPixelsByPlace(sums, grey, width, source, output,
                          [&divisor](int16_t s) { return divisor.Truncate(s); });
      break;
  }
}

}  // namespace rx::filter
