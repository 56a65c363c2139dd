// The chunk structure of a PNG file, checked by the tool itself before a decoder
// sees the file: every chunk inside the file with its CRC right, the header chunk
// first, image data present and the end chunk reached. Damage of this kind is
// then reported in the same words whichever library decodes the pixels.
#pragma once

#include <cstdint>
#include <vector>

namespace rastello {

// Throws ImageError ("cannot decode PNG: ...") for a file whose chunks are damaged.
void CheckPngChunks(const std::vector<uint8_t>& file);

}  // namespace rastello
