// Header facts the dither exports check before they read a caller's pixel rows.
#pragma once

#include <cstdint>

namespace rx::dither {

// biCompression values under which the pixel rows are plain, uncompressed bytes:
// 0, and the library's own colour-space tags 10..17, which only say what model
// the bytes hold. Anything else (run-length, bit fields, embedded JPEG or PNG)
// lays the rows out differently.
constexpr bool HoldsUncompressedRows(uint32_t compression) {
  return compression == 0 || (compression >= 10 && compression <= 17);
}

}  // namespace rx::dither
