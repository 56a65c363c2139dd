// The optimised decision loop of the ordered dither: each row's cell thresholds
// laid out in pixel order, eight pixels decided at a time in one 64-bit word
// and their bits gathered straight into the result byte.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "dither/threshold_matrices.h"

namespace rx::dither {

// Byte-wise a >= b (unsigned) for the eight bytes of two words: the top bit of
// each byte of the result is set where it holds. The low seven bits are compared
// with a subtraction that cannot borrow across bytes; the top bits decide alone
// where they differ.
constexpr uint64_t BytesAtLeast(uint64_t a, uint64_t b) {
  constexpr uint64_t kTop = 0x8080808080808080u;
  const uint64_t low = (a | kTop) - (b & ~kTop);
  return ((a & ~b) | (~(a ^ b) & low)) & kTop;
}

// The top bits of the eight bytes (byte k is pixel k) as one output byte, pixel
// 0 in its most significant bit. The multiplier moves the bit of byte k to bit
// 63 - k; its terms never meet, so no sum carries.
constexpr uint8_t GatherTopBits(uint64_t tops) {
  return static_cast<uint8_t>(((tops >> 7) * 0x8040201008040201u) >> 56);
}

static_assert(BytesAtLeast(0x00FF7F8081010200u, 0x0000808080020201u) == 0x8080008080008000u);
static_assert(GatherTopBits(0x0000000000000080u) == 0x80);
static_assert(GatherTopBits(0x8000000000000000u) == 0x01);
static_assert(GatherTopBits(0x8080808080808080u) == 0xFF);
static_assert(GatherTopBits(0x0080008000800080u) == 0xAA);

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
