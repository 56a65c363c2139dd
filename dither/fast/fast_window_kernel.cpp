// The window kernel of the sharp and smooth dithers again, with the same bits as
// WindowRowKernel, arranged for speed:
//
// - The order of the cells comes from a table indexed by the six pair
//   comparisons, two bits each, all formed at once (the plain kernel folds them
//   one after another).
// - A second table gives, by that order and the number of full cells, what
//   every cell gets, as masks over the four cells in 16-bit lanes of one word:
//   no branch (the outcome of a window is as good as random), and the spill
//   follows from the top-left cell's lane.
// - Several rows (the channels of a 4-bit target) walk in one loop: each window
//   waits on the one before it, and the rows' chains overlap.
#include "dither/fast/fast_window_kernel.h"

#include <algorithm>
#include <array>

namespace rx::dither {

namespace {

// Comparison of cells a and b in two bits: 1 when a is larger, 2 when smaller.
constexpr uint32_t PairCode(int32_t a, int32_t b) { return (a > b ? 1u : 0u) | (a < b ? 2u : 0u); }

// The six comparisons of a window, pairs (0,1) (0,2) (0,3) (1,2) (1,3) (2,3)
// from the low bits up.
[[gnu::always_inline]] constexpr uint32_t WindowComparisons(int32_t c0, int32_t c1, int32_t c2,
                                                            int32_t c3) {
  return PairCode(c0, c1) | PairCode(c0, c2) << 2 | PairCode(c0, c3) << 4 | PairCode(c1, c2) << 6 |
         PairCode(c1, c3) << 8 | PairCode(c2, c3) << 10;
}

// The orders four cells can come in: rank of each cell, two bits per cell
// (cell 0 lowest), one entry per permutation of the ranks 0..3.
inline constexpr std::array<uint8_t, 24> kCellOrders = [] {
  std::array<uint8_t, 24> orders{};
  size_t n = 0;
  for (uint32_t r = 0; r < 256; ++r) {
    const uint32_t used =
        1u << (r & 3) | 1u << ((r >> 2) & 3) | 1u << ((r >> 4) & 3) | 1u << ((r >> 6) & 3);
    if (used == 0xF) orders[n++] = static_cast<uint8_t>(r);
  }
  return orders;
}();

constexpr uint8_t OrderIndex(uint32_t ranks) {
  for (uint8_t i = 0; i < 24; ++i)
    if (kCellOrders[i] == ranks) return i;
  return 0;
}

// The order of the cells by the comparisons of the window. Every comparison
// pattern four cells can show is shown by some four values 0..3, so building the
// table from those covers every window; the other entries are never read.
inline constexpr std::array<uint8_t, 4096> kOrderByComparisons = [] {
  std::array<uint8_t, 4096> table{};
  for (int32_t k = 0; k < 256; ++k) {
    const int32_t c[4] = {k & 3, (k >> 2) & 3, (k >> 4) & 3, (k >> 6) & 3};
    const std::array<int, 4> rank = RankCells(c);
    table[WindowComparisons(c[0], c[1], c[2], c[3])] =
        OrderIndex(uint32_t(rank[0] | rank[1] << 2 | rank[2] << 4 | rank[3] << 6));
  }
  return table;
}();

// What each cell of a window gets, by the cells' order and the number of full
// cells (0 ... 4; more than 4 fill all four as 4 does): the cells in 16-bit
// lanes (cell 0 lowest), `full` 255 in the lanes of ranks below the count,
// `remainder` all ones in the lane of the rank equal to it.
struct CellShares {
  uint64_t full;
  uint64_t remainder;
};
inline constexpr uint32_t kFullCounts = 5;
inline constexpr std::array<CellShares, 24 * kFullCounts> kCellShares = [] {
  std::array<CellShares, 24 * kFullCounts> table{};
  for (size_t order = 0; order < 24; ++order)
    for (uint32_t count = 0; count < kFullCounts; ++count) {
      CellShares& shares = table[order * kFullCounts + count];
      for (uint32_t cell = 0; cell < 4; ++cell) {
        const int32_t rank = int32_t((uint32_t{kCellOrders[order]} >> (2 * cell)) & 3u);
        if (rank < int32_t(count)) shares.full |= uint64_t{255} << (16 * cell);
        if (rank == int32_t(count)) shares.remainder |= uint64_t{0xFFFF} << (16 * cell);
      }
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
    const uint32_t full = FullCells(total);
    const uint32_t remainder = total - 255 * full;
    const uint32_t order = kOrderByComparisons[WindowComparisons(c0, c1, c2, c3)];
    const CellShares& shares = kCellShares[order * kFullCounts + std::min(full, 4u)];
    // All four cells at once, one 16-bit lane each.
    const uint64_t cells = shares.full | (shares.remainder & (remainder * 0x0001000100010001u));
    top[x] = static_cast<int16_t>(cells & 0xFFFFu);
    bottom[x] = static_cast<int16_t>((cells >> 32) & 0xFFFFu);
    topLeft = static_cast<int32_t>((cells >> 16) & 0xFFFFu);
    bottomLeft = static_cast<int32_t>(cells >> 48);
    // The top-left pixel is on when it got 255; it passes on only a remainder.
    const uint32_t passed = Carry == WindowCarry::kHalved ? remainder >> 1 : remainder;
    spill = static_cast<int32_t>(uint32_t(shares.remainder & 0xFFFFu) & passed);
    return uint32_t(shares.full & 1u);
  }
};

}  // namespace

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

template void FastWindowRowKernel<WindowCarry::kFull, 1>(int16_t* const*, int16_t* const*,
                                                         uint8_t* const*, int32_t);
template void FastWindowRowKernel<WindowCarry::kFull, 3>(int16_t* const*, int16_t* const*,
                                                         uint8_t* const*, int32_t);
template void FastWindowRowKernel<WindowCarry::kHalved, 1>(int16_t* const*, int16_t* const*,
                                                           uint8_t* const*, int32_t);
template void FastWindowRowKernel<WindowCarry::kHalved, 3>(int16_t* const*, int16_t* const*,
                                                           uint8_t* const*, int32_t);

}  // namespace rx::dither
