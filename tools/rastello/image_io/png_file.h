// PNG files through libpng. Palette images stay palette DIBs (1, 4 or 8 bits),
// grey images become 8-bit DIBs with a grey palette, RGB becomes 24-bit and RGBA
// 32-bit. Writing is the reverse; a DIB tagged with a colour space is refused,
// since only this library can read its tags (write it as BMP).
#pragma once

#include <cstdint>
#include <vector>

#include "image_io/raster.h"

namespace rastello {

Dib DecodePng(const std::vector<uint8_t>& file);
std::vector<uint8_t> EncodePng(const Dib& dib);

}  // namespace rastello
