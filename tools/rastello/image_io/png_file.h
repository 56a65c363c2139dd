// PNG files through libpng (the Linux backend). Every colour type and depth is
// read: palette images stay palette DIBs (1, 4 or 8 bits; 2 bits become 4),
// grey images of any depth become 8-bit DIBs with a grey palette, RGB becomes
// 24-bit and RGBA 32-bit; 16-bit samples are reduced to their high byte, grey
// alpha and tRNS transparency are dropped, interlaced files are read whole.
// Ancillary chunks are skipped unread, so text, ICC profiles and unknown chunks
// cost no memory; declared sizes are checked against what the file can hold
// before any pixel memory is taken.
// Writing: 1/4/8-bit palette, 24-bit RGB, 32-bit RGBA, at the zlib level chosen
// (with only the Sub row filter, which costs little and helps photographs most).
#pragma once

#include <cstdint>
#include <vector>

#include "image_io/codecs.h"
#include "image_io/raster.h"

namespace rastello {

Dib DecodePng(const std::vector<uint8_t>& file);
std::vector<uint8_t> EncodePng(const DibView& dib, const CodecOptions& options = {});

}  // namespace rastello
