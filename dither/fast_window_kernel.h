// The window kernel of the sharp and smooth dithers again, with the same bits as
// WindowRowKernel, arranged for speed:
//
// - The ranks come from a table indexed by the six pair comparisons, two bits
//   each, all formed at once (the plain kernel folds them one after another).
// - The new cells follow from their ranks without branches (the outcome of a
//   window is as good as random), and the spill from the top-left cell's rank.
// - Several rows (the channels of a 4-bit target) walk in one loop: each window
//   waits on the one before it, and the rows' chains overlap.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "dither/window_kernel.h"

namespace rx::dither {

// Comparison of cells a and b in two bits: 1 when a is larger, 2 when smaller.
constexpr uint32_t PairCode(int32_t a, int32_t b) { return (a > b ? 1u : 0u) | (a < b ? 2u : 0u); }

// The six comparisons of a window, pairs (0,1) (0,2) (0,3) (1,2) (1,3) (2,3)
// from the low bits up.
[[gnu::always_inline]] constexpr uint32_t WindowComparisons(int32_t c0, int32_t c1, int32_t c2,
                                                            int32_t c3) {
  return PairCode(c0, c1) | PairCode(c0, c2) << 2 | PairCode(c0, c3) << 4 | PairCode(c1, c2) << 6 |
         PairCode(c1, c3) << 8 | PairCode(c2, c3) << 10;
}

// Ranks by comparisons, two bits per cell (cell 0 lowest). Every comparison
// pattern four cells can show is shown by some four values 0..3, so building the
// table from those covers every window; the other entries are never read.
inline constexpr std::array<uint8_t, 4096> kRanksByComparisons = [] {
  std::array<uint8_t, 4096> table{};
  for (int32_t k = 0; k < 256; ++k) {
    const int32_t c[4] = {k & 3, (k >> 2) & 3, (k >> 4) & 3, (k >> 6) & 3};
    const std::array<int, 4> rank = RankCells(c);
    table[WindowComparisons(c[0], c[1], c[2], c[3])] =
        static_cast<uint8_t>(rank[0] | rank[1] << 2 | rank[2] << 4 | rank[3] << 6);
  }
  return table;
}();

// total / 255 for the sum of a window (at most 5 x 255), by a multiplication.
constexpr uint32_t FullCells(uint32_t total) { return (total * 0x8081u) >> 23; }
constexpr bool FullCellsIsExact() {
  for (uint32_t t = 0; t <= 5 * 255; ++t)
    if (FullCells(t) != t / 255) return false;
  return true;
}
static_assert(FullCellsIsExact());

// One row of one channel through the window kernel: the top row T, the bottom
// row B (columns 0 ... width), the 1-bit output row, the window's state.
struct WindowRow {
  int16_t* top = nullptr;
  int16_t* bottom = nullptr;
  uint8_t* out = nullptr;
  int32_t topLeft = 0;  // the left column of the window, as the window before left it
  int32_t bottomLeft = 0;
  int32_t spill = 0;

  WindowRow() = default;
  WindowRow(int16_t* t, int16_t* b, uint8_t* o) : top(t), bottom(b), out(o) {}

  // Window x: redistributes it, writes its left column back and returns the
  // pixel's bit. Branch-free: the outcome of a window is as good as random.
  template <WindowCarry Carry>
  [[gnu::always_inline]] uint32_t Step(intptr_t x) {
    const int32_t c0 = topLeft, c1 = top[x + 1], c2 = bottomLeft, c3 = bottom[x + 1];
    const uint32_t total = uint32_t(c0 + c1 + c2 + c3 + spill);
    const int32_t full = int32_t(FullCells(total));
    const int32_t remainder = int32_t(total) - 255 * full;
    const uint32_t ranks = kRanksByComparisons[WindowComparisons(c0, c1, c2, c3)];
    // A cell below rank `full` gets 255, the cell at it the remainder, the rest 0.
    auto below = [&](uint32_t i) { return (int32_t((ranks >> (2 * i)) & 3u) - full) >> 31; };
    auto at = [&](uint32_t i) {
      const int32_t d = int32_t((ranks >> (2 * i)) & 3u) - full;
      return ((d - 1) >> 31) & ~(d >> 31);
    };
    auto cell = [&](uint32_t i) { return (below(i) & 255) | (at(i) & remainder); };
    top[x] = static_cast<int16_t>(cell(0));
    bottom[x] = static_cast<int16_t>(cell(2));
    topLeft = cell(1);
    bottomLeft = cell(3);
    // The top-left pixel is on when it got 255; it passes on only a remainder.
    spill = at(0) & (Carry == WindowCarry::kHalved ? remainder >> 1 : remainder);
    return uint32_t(below(0)) & 1u;
  }
};

// N rows through the kernel in one loop (see WindowRowKernel for one).
template <WindowCarry Carry, size_t N>
void FastWindowRowKernel(int16_t* const* tops, int16_t* const* bottoms, uint8_t* const* outs,
                         int32_t width) {
  if (width <= 0) return;
  WindowRow rows[N];
  for (size_t c = 0; c < N; ++c) {
    rows[c] = WindowRow(tops[c], bottoms[c], outs[c]);
    rows[c].topLeft = tops[c][0];
    rows[c].bottomLeft = bottoms[c][0];
  }
  uint32_t bits[N] = {};
  for (intptr_t x = 0; x < width; ++x) {
    for (size_t c = 0; c < N; ++c) bits[c] = (bits[c] << 1) | rows[c].template Step<Carry>(x);
    if ((x & 7) == 7) {
      for (size_t c = 0; c < N; ++c) {
        rows[c].out[x >> 3] = static_cast<uint8_t>(bits[c]);
        bits[c] = 0;
      }
    }
  }
  for (size_t c = 0; c < N; ++c) {
    rows[c].top[width] = static_cast<int16_t>(rows[c].topLeft);
    rows[c].bottom[width] = static_cast<int16_t>(rows[c].bottomLeft);
    if (const int32_t tail = width & 7; tail != 0)
      rows[c].out[width >> 3] = static_cast<uint8_t>(bits[c] << (8 - tail));
  }
}

}  // namespace rx::dither
