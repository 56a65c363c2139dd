// BMP files: uncompressed 1, 4, 8, 24 and 32 bits per pixel, bottom-up or
// top-down, any of the usual header versions. What is read becomes a bottom-up
// DIB with a 40-byte header, as a careful Windows caller would pass it; images
// tagged with one of the library's colour-space tags read and write unchanged.
#pragma once

#include <cstdint>
#include <vector>

#include "image_io/raster.h"

namespace rastello {

Dib DecodeBmp(const std::vector<uint8_t>& file);
std::vector<uint8_t> EncodeBmp(const Dib& dib);

}  // namespace rastello
