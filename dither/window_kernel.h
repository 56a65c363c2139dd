// The 2 x 2 window kernel of the sharp and smooth dithers. A window slides along a
// pair of rows; its total intensity, plus what the last finished pixel carried
// over, is redistributed inside it as full pixels (255) on its brightest cells,
// one remainder and zeros, after which its top-left pixel is final.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace rx::dither {

// How much of a finished dark pixel's intensity passes to the next window.
enum class WindowCarry : int32_t {
  kFull = 0,    // smooth
  kHalved = 1,  // sharp
};

// The four cells of one window: 0 top left, 1 top right, 2 bottom left,
// 3 bottom right.
struct WindowCells {
  int32_t cell[4];
};

// The ranks of the four cells as the kernel defines them: rank 0 is the first
// cell holding the largest value, rank 3 the last cell holding the smallest; of
// the two others (in increasing number) the first ranks 1 only when strictly
// larger, so the second wins a tie. Returns the rank of each cell.
constexpr std::array<int, 4> RankCells(const int32_t c[4]) {
  int top = 0;
  for (int i = 1; i < 4; ++i)
    if (c[i] > c[top]) top = i;
  int bottom = 3;
  for (int i = 0; i < 4; ++i)
    if (c[i] <= c[bottom]) bottom = i;
  int others[2] = {0, 0};
  int n = 0;
  for (int i = 0; i < 4; ++i)
    if (i != top && i != bottom) others[n++] = i;
  const bool firstWins = c[others[0]] > c[others[1]];
  std::array<int, 4> rank{};
  rank[std::size_t(top)] = 0;
  rank[std::size_t(firstWins ? others[0] : others[1])] = 1;
  rank[std::size_t(firstWins ? others[1] : others[0])] = 2;
  rank[std::size_t(bottom)] = 3;
  return rank;
}

// Redistributes the cells' sum plus `spill` (never negative) by rank. Returns
// whether the top-left pixel is on (holds 255) and sets `spill` to what it
// passes on.
bool RedistributeWindow(WindowCells& cells, int32_t& spill, WindowCarry carry);

// Finishes one row of one channel: top row T and bottom row B hold pixel values
// (0..255) for columns 0 .. width, column `width` taking part in the last window.
// Writes (width + 7) / 8 bytes of 1-bit output, most significant bit first.
void WindowRowKernel(int16_t* top, int16_t* bottom, uint8_t* out, int32_t width,
                     WindowCarry carry);

}  // namespace rx::dither
