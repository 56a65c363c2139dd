// The grey value that drives every convolution: the filter convolves grey and
// then moves all three channels of a pixel by the same amount. The loops over
// rows are in interleaved_pixels.h.
#pragma once

#include <cstdint>

namespace rx::filter {

// Grey of one pixel stored blue, green, red. greyMode 1 weighs the channels
// 3 : 15 : 8 (sum at most 6630); any other mode takes the plain mean. Both
// divisions truncate.
constexpr uint8_t PixelGrey(uint8_t blue, uint8_t green, uint8_t red, uint32_t greyMode) {
  if (greyMode == 1) return static_cast<uint8_t>((3 * blue + 15 * green + 8 * red) / 26);
  return static_cast<uint8_t>((blue + green + red) / 3);
}

}  // namespace rx::filter
