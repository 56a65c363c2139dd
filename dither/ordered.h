// Ordered dithering of 8-bit images against a repeating threshold matrix. The
// pixel byte is taken as the intensity (the colour table is not consulted).
// Records no status code: failure is a null result only.
#pragma once

#include <array>
#include <cstdint>

#include "dither/threshold_matrices.h"
#include "platform/os.h"

namespace rx::dither {

// The new 1-bit image, or null (a null source, a type outside 0..6, a source
// that is not 8-bit or whose header does not describe its block).
os::Handle OrderedDither(os::Handle source, int32_t matrixType);

// A new 1-bit image with a pixel set wherever the 8-bit image's byte is at least
// `threshold`; null when the image is not 8 bits per pixel or does not hold its
// rows. The image is not changed or freed.
os::Handle BytesToBilevel(os::Handle image, uint8_t threshold);

// s = v * T / V in single precision, each step rounded to float.
float ScaledIntensity(uint32_t v, uint32_t largestEntry, uint32_t largestPixel);

// Per matrix cell (i * n + j): the smallest pixel byte whose scaled intensity
// reaches the cell's entry, or 256 when none does (every pixel byte of an image
// whose largest byte is 0). s grows with v, so a pixel is white exactly when its
// byte is at least its cell's value here.
std::array<uint16_t, 256> CellThresholds(const ThresholdMatrix& matrix, uint8_t largestPixel);

}  // namespace rx::dither
