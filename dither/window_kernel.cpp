#include "dither/window_kernel.h"

namespace rx::dither {

namespace {

constexpr int32_t kFull = 255;

}  // namespace

bool RedistributeWindow(WindowCells& cells, int32_t& spill, WindowCarry carry) {
  int32_t* c = cells.cell;
  const int32_t total = c[0] + c[1] + c[2] + c[3] + spill;
  const int32_t full = total / kFull;
  const int32_t remainder = total - kFull * full;

  // Ranks: 0 the first cell with the largest value, 3 the last cell with the
  // smallest; of the two others (in increasing number) the second wins a tie.
  int top = 0;
  for (int i = 1; i < 4; ++i)
    if (c[i] > c[top]) top = i;
  int bottom = 3;
  for (int i = 0; i < 4; ++i)
    if (c[i] <= c[bottom]) bottom = i;
  int others[2];
  int n = 0;
  for (int i = 0; i < 4; ++i)
    if (i != top && i != bottom) others[n++] = i;
  const bool firstWins = c[others[0]] > c[others[1]];
  const int byRank[4] = {top, firstWins ? others[0] : others[1], firstWins ? others[1] : others[0],
                         bottom};

  for (int rank = 0; rank < 4; ++rank)
    c[byRank[rank]] = rank < full ? kFull : rank == full ? remainder : 0;

  if (c[0] == kFull) {
    spill = 0;
    return true;
  }
  spill = carry == WindowCarry::kHalved ? c[0] / 2 : c[0];
  return false;
}

void WindowRowKernel(int16_t* top, int16_t* bottom, uint8_t* out, int32_t width,
                     WindowCarry carry) {
  int32_t spill = 0;
  uint32_t byte = 0;
  for (int32_t x = 0; x < width; ++x) {
    WindowCells cells{{top[x], top[x + 1], bottom[x], bottom[x + 1]}};
    const bool on = RedistributeWindow(cells, spill, carry);
    top[x] = static_cast<int16_t>(cells.cell[0]);
    top[x + 1] = static_cast<int16_t>(cells.cell[1]);
    bottom[x] = static_cast<int16_t>(cells.cell[2]);
    bottom[x + 1] = static_cast<int16_t>(cells.cell[3]);
    byte = (byte << 1) | (on ? 1u : 0u);
    if ((x & 7) == 7) {
      out[x >> 3] = static_cast<uint8_t>(byte);
      byte = 0;
    }
  }
  if (const int32_t tail = width & 7; tail != 0)
    out[width >> 3] = static_cast<uint8_t>(byte << (8 - tail));
}

}  // namespace rx::dither
