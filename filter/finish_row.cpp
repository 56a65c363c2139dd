#include "filter/finish_row.h"

#include <algorithm>
#include <cstring>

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

// Pixels finished per pass over the stack buffer below.
constexpr int64_t kChunk = 512;

// Pass 1, contiguous 16-bit cells: the quotient's grey delta, in place of the
// sum. A delta beyond ±255 moves every channel as far as ±255 does, so it is
// clamped there, which keeps the byte pass's sums inside 16 bits.
template <class Divide>
RX_FILTER_DIVIDE_INLINE void DeltasInPlace(uint16_t* __restrict cells,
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
RX_FILTER_DIVIDE_INLINE void SpreadDeltas(const uint16_t* deltas, int64_t count,
                                          int16_t* perByte) {
  for (int64_t x = 0; x < count; ++x) {
    const uint64_t lanes = uint64_t{deltas[x]} * 0x0001000100010001u;
    std::memcpy(perByte + 3 * x, &lanes, sizeof lanes);
  }
}

// Pass 3, contiguous bytes: every channel moves by its pixel's delta, clamped.
RX_FILTER_DIVIDE_INLINE void MoveBytes(const uint8_t* source, uint8_t* output,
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

template <class Divide>
void FinishPixels(uint16_t* sums, const uint16_t* grey, int64_t width, const uint8_t* source,
                  uint8_t* output, Divide divide) {
  int16_t perByte[3 * kChunk + 1];
  for (int64_t first = 0; first < width; first += kChunk) {
    const int64_t count = std::min(kChunk, width - first);
    DeltasInPlace(sums + first, grey + first, count, divide);
    SpreadDeltas(sums + first, count, perByte);
    MoveBytes(source + 3 * first, output + 3 * first, perByte, 3 * count);
  }
}

}  // namespace

void FinishRow(int16_t* ringRow, int64_t width, const uint8_t* source, uint8_t* output,
               const Divisor& divisor) {
  uint16_t* sums = Cells(ringRow);
  const uint16_t* grey = sums + width;
  // The rule's numbers as locals: the loops then keep them in registers.
  switch (divisor.rule()) {
    case Divisor::Rule::kNone:
      FinishPixels(sums, grey, width, source, output, [](int16_t s) { return s; });
      break;
    case Divisor::Rule::kShift: {
      const Divisor d = divisor;
      FinishPixels(sums, grey, width, source, output, [d](int16_t s) { return d.Shift(s); });
      break;
    }
    case Divisor::Rule::kTruncate: {
      const Divisor d = divisor;
      FinishPixels(sums, grey, width, source, output, [d](int16_t s) { return d.Truncate(s); });
      break;
    }
  }
}

}  // namespace rx::filter
