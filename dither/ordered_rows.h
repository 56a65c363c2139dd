// The optimised decision loop of the ordered dither: each row's cell thresholds
// laid out in pixel order, eight pixels decided at a time in one 64-bit word
// and their bits gathered straight into the result byte.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "dither/fast/bit_gather.h"
#include "dither/threshold_matrices.h"

namespace rx::dither {

class OrderedRowThresholds {
 public:
  // `cells` (i * n + j) holds each cell's smallest white byte; every one is at
  // most 255 whenever the image has a pixel above 0 (see CellThresholds).
  OrderedRowThresholds(const ThresholdMatrix& matrix, const std::array<uint16_t, 256>& cells)
      : size_(matrix.size), period_(Lcm8(matrix.size)) {
    for (int32_t j = 0; j < size_; ++j)
      for (int32_t k = 0; k < period_; ++k)
        patterns_[size_t(j)][size_t(k)] =
            static_cast<uint8_t>(cells[size_t((k % size_) * size_ + j)]);
  }

  // Decides the `width` pixels of `row` against matrix column `j` into the
  // 1-bit row `out` ((width + 7) / 8 bytes, most significant bit first).
  void DecideRow(const uint8_t* row, int32_t j, int32_t width, uint8_t* out) const {
    const uint8_t* pattern = patterns_[size_t(j)].data();
    int32_t x = 0, phase = 0;
    for (; x + 8 <= width; x += 8) {
      uint64_t pixels, thresholds;
      std::memcpy(&pixels, row + x, 8);
      std::memcpy(&thresholds, pattern + phase, 8);
      out[x >> 3] = GatherTopBits(BytesAtLeast(pixels, thresholds));
      phase = phase + 8 == period_ ? 0 : phase + 8;
    }
    if (x < width) {
      uint32_t bits = 0;
      for (int32_t k = 0; x + k < width; ++k)
        bits |= (row[x + k] >= pattern[phase + k] ? 0x80u : 0u) >> k;
      out[x >> 3] = static_cast<uint8_t>(bits);
    }
  }

 private:
  // The pattern of a row repeats every lcm(n, 8) pixels, a whole number of words.
  static constexpr int32_t Lcm8(int32_t n) {
    int32_t l = n;
    while (l % 8 != 0) l += n;
    return l;
  }
  static constexpr int32_t kLongestPeriod = 40;  // n = 5

  int32_t size_;
  int32_t period_;
  std::array<std::array<uint8_t, kLongestPeriod>, 16> patterns_{};
};

}  // namespace rx::dither
