// The grey value that drives every convolution: the filter convolves grey and
// then moves all three channels of a pixel by the same amount.
#pragma once

#include <cstdint>

#include "simd/dispatch.h"

namespace rx::filter {

// Grey of one pixel stored blue, green, red. greyMode 1 weighs the channels
// 3 : 15 : 8 (sum at most 6630); any other mode takes the plain mean. Both
// divisions truncate.
constexpr uint8_t PixelGrey(uint8_t blue, uint8_t green, uint8_t red, uint32_t greyMode) {
  if (greyMode == 1) return static_cast<uint8_t>((3 * blue + 15 * green + 8 * red) / 26);
  return static_cast<uint8_t>((blue + green + red) / 3);
}

// The grey values of a row of `width` pixels into 16-bit cells.
RX_KERNEL_INLINE void GreyRow(const uint8_t* __restrict pixels, int64_t width, uint32_t greyMode,
                    uint16_t* __restrict grey) {
  if (greyMode == 1) {
    for (int64_t x = 0; x < width; ++x) {
      const uint8_t* p = pixels + 3 * x;
      grey[x] = static_cast<uint16_t>((3 * p[0] + 15 * p[1] + 8 * p[2]) / 26);
    }
  } else {
    for (int64_t x = 0; x < width; ++x) {
      const uint8_t* p = pixels + 3 * x;
      grey[x] = static_cast<uint16_t>((p[0] + p[1] + p[2]) / 3);
    }
  }
}

}  // namespace rx::filter
