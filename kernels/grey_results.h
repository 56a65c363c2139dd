// The results of the 256 grey source pixels of a pair, made once with the plain
// step. A grey is where the estimates of the fast spans are most often exactly
// on a truncation step (the luma of a grey is its own byte, black and white
// are steps of L), so the spans look greys up instead.
#pragma once

#include <array>
#include <cstdint>

#include "kernels/pixel_step.h"

namespace rx::kernels {

// Entry v: the result components of the grey (v, v, v) from the least
// significant byte up, in model order.
template <uint32_t From, uint32_t To>
const std::array<uint32_t, 256>& GreyResults() {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t v = 0; v < 256; ++v) {
      const uint8_t grey[3] = {uint8_t(v), uint8_t(v), uint8_t(v)};
      uint8_t out[4] = {};
      ConvertPixel<From, To>(grey, out);
      t[v] = uint32_t{out[0]} | uint32_t{out[1]} << 8 | uint32_t{out[2]} << 16;
    }
    return t;
  }();
  return table;
}

}  // namespace rx::kernels
