// The 8-bit grey channel images that a split makes and a merge reads: the
// source's geometry, a grey palette of 256 entries, one component value per byte.
#pragma once

#include <cstdint>

#include "frame/dib.h"

namespace rx::convert {

// Grey palette of 256 RGBQUAD entries, entry i being (i, i, i, 0).
inline constexpr uint32_t kGreyPaletteBytes = 256 * 4;
// Header and palette in front of a channel's rows.
inline constexpr uint32_t kChannelPrefixBytes = dib::kInfoHeaderSize + kGreyPaletteBytes;

// The header of a channel of `source`: its width, height and resolution, 8 bits,
// untagged, biSizeImage = height × the 8-bit stride, 256 colours, all important.
dib::Header ChannelHeader(const dib::Header& source);

// Writes the header and the grey palette at the start of a channel block, which
// holds at least kChannelPrefixBytes.
void WriteChannelPrefix(uint8_t* block, const dib::Header& header);

}  // namespace rx::convert
