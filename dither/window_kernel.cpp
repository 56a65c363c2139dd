#include "dither/window_kernel.h"

#include <array>
#include <cstddef>

namespace rx::dither {

namespace {

constexpr int32_t kFull = 255;

// The ranks depend only on how the six pairs of cells compare, so they are
// looked up by that pattern (each pair less, equal or greater: 3^6 patterns),
// with two bits per cell. The table is built from RankCells over every
// arrangement of four values 0..3, which covers every pattern that can occur.
constexpr int kPairs[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};

constexpr int32_t PatternOf(const int32_t c[4]) {
  int32_t index = 0;
  for (const auto& p : kPairs) {
    const int32_t a = c[p[0]], b = c[p[1]];
    index = index * 3 + (a > b) - (a < b) + 1;
  }
  return index;
}

constexpr auto kRanksByPattern = [] {
  std::array<uint8_t, 729> table{};
  for (int32_t k = 0; k < 256; ++k) {
    const int32_t c[4] = {k & 3, (k >> 2) & 3, (k >> 4) & 3, (k >> 6) & 3};
    const std::array<int, 4> rank = RankCells(c);
    table[std::size_t(PatternOf(c))] =
        static_cast<uint8_t>(rank[0] | rank[1] << 2 | rank[2] << 4 | rank[3] << 6);
  }
  return table;
}();

// Redistributes in place; returns whether cell 0 now holds 255.
inline bool Redistribute(int32_t c[4], int32_t& spill, WindowCarry carry) {
  const int32_t total = c[0] + c[1] + c[2] + c[3] + spill;
  const int32_t full = total / kFull;
  const int32_t remainder = total - kFull * full;
  const uint32_t ranks = kRanksByPattern[std::size_t(PatternOf(c))];
  for (int i = 0; i < 4; ++i) {
    const int32_t rank = static_cast<int32_t>((ranks >> (2 * i)) & 3u);
    c[i] = rank < full ? kFull : rank == full ? remainder : 0;
  }
  const bool on = c[0] == kFull;
  spill = on ? 0 : carry == WindowCarry::kHalved ? c[0] / 2 : c[0];
  return on;
}

}  // namespace

bool RedistributeWindow(WindowCells& cells, int32_t& spill, WindowCarry carry) {
  return Redistribute(cells.cell, spill, carry);
}

void WindowRowKernel(int16_t* top, int16_t* bottom, uint8_t* out, int32_t width,
                     WindowCarry carry) {
  int32_t spill = 0;
  uint32_t byte = 0;
  // The left column of each window is the right column of the one before, as
  // that window left it: kept in registers, stored once it is final for the row.
  int32_t topLeft = top[0];
  int32_t bottomLeft = bottom[0];
  for (int32_t x = 0; x < width; ++x) {
    int32_t c[4] = {topLeft, top[x + 1], bottomLeft, bottom[x + 1]};
    const bool on = Redistribute(c, spill, carry);
    top[x] = static_cast<int16_t>(c[0]);
    bottom[x] = static_cast<int16_t>(c[2]);
    topLeft = c[1];
    bottomLeft = c[3];
    byte = (byte << 1) | (on ? 1u : 0u);
    if ((x & 7) == 7) {
      out[x >> 3] = static_cast<uint8_t>(byte);
      byte = 0;
    }
  }
  if (width > 0) {
    top[width] = static_cast<int16_t>(topLeft);
    bottom[width] = static_cast<int16_t>(bottomLeft);
  }
  if (const int32_t tail = width & 7; tail != 0)
    out[width >> 3] = static_cast<uint8_t>(byte << (8 - tail));
}

}  // namespace rx::dither
