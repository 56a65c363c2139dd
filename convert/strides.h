// Row strides of the images the conversions read and write, in 64 bits.
#pragma once

#include <cstdint>

namespace rx::convert {

// 8-bit channel rows: ((w + 3) / 4) × 4 bytes.
constexpr int64_t Stride8(int64_t width) { return (width + 3) / 4 * 4; }
// 24-bit rows: ((3w + 3) / 4) × 4 bytes.
constexpr int64_t Stride24(int64_t width) { return (3 * width + 3) / 4 * 4; }
// 32-bit CMYK rows: 4w bytes, never padded.
constexpr int64_t Stride32(int64_t width) { return 4 * width; }

}  // namespace rx::convert
