// Each level's build is an entry point marked with its target over the loops
// below, which are inlined into it (interleaved_pixels.cpp says why this form).
#include "filter/finish_row.h"

#include <algorithm>

#include "filter/accumulator_ring.h"
#include "filter/interleaved_pixels.h"

namespace rx::filter {
namespace {

// Pixels finished per pass, so that the deltas are still in the first-level
// cache when the channels move.
constexpr int64_t kChunk = 512;

// Contiguous 16-bit cells: the quotient's grey delta, in place of the sum. A
// delta beyond ±255 moves every channel as far as ±255 does, so it is clamped
// there.
template <class Divide>
RX_KERNEL_INLINE void DeltasInPlace(uint16_t* __restrict cells, const uint16_t* __restrict grey,
                                    int64_t count, Divide divide) {
  for (int64_t x = 0; x < count; ++x) {
    const int16_t q = divide(static_cast<int16_t>(cells[x]));
    const auto d = static_cast<int16_t>(static_cast<uint16_t>(q) - grey[x]);
    cells[x] = static_cast<uint16_t>(std::clamp<int16_t>(d, -255, 255));
  }
}

template <Divisor::Rule R>
RX_KERNEL_INLINE auto DivideBy(const Divisor& divisor) {
  if constexpr (R == Divisor::Rule::kNone) {
    return KeepSum{};
  } else if constexpr (R == Divisor::Rule::kShift) {
    return ShiftSum{divisor};
  } else {
    return TruncateSum{divisor};
  }
}

template <class Divide>
RX_KERNEL_INLINE void FinishPixels(int16_t* ringRow, int64_t width, const uint8_t* source,
                                   uint8_t* output, Divide divide, MovePixelsFn move) {
  uint16_t* sums = Cells(ringRow);
  const uint16_t* grey = sums + width;
  for (int64_t first = 0; first < width; first += kChunk) {
    const int64_t count = std::min(kChunk, width - first);
    DeltasInPlace(sums + first, grey + first, count, divide);
    move(source + 3 * first, output + 3 * first, sums + first, count);
  }
}

template <Divisor::Rule R>
void BaselineFinish(int16_t* ringRow, int64_t width, const uint8_t* source, uint8_t* output,
                    const Divisor& divisor) {
  FinishPixels(ringRow, width, source, output, DivideBy<R>(divisor), &MovePixels);
}

template <Divisor::Rule R>
RX_TARGET_AVX2 void Avx2Finish(int16_t* ringRow, int64_t width, const uint8_t* source,
                               uint8_t* output, const Divisor& divisor) {
  FinishPixels(ringRow, width, source, output, DivideBy<R>(divisor), &MovePixelsAvx2);
}

template <Divisor::Rule R>
FinishRowFn FinishFor(simd::Level level) {
  if (level >= simd::Level::kAvx2) return &Avx2Finish<R>;
  return &BaselineFinish<R>;
}

}  // namespace

FinishRowFn ChooseFinishRow(Divisor::Rule rule, simd::Level level) {
  switch (rule) {
    case Divisor::Rule::kNone: return FinishFor<Divisor::Rule::kNone>(level);
    case Divisor::Rule::kShift: return FinishFor<Divisor::Rule::kShift>(level);
    case Divisor::Rule::kTruncate: return FinishFor<Divisor::Rule::kTruncate>(level);
  }
  return FinishFor<Divisor::Rule::kTruncate>(level);
}

}  // namespace rx::filter
