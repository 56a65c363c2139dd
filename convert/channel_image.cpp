/*
 * Prepares the front of an 8-bit channel block: the header is derived from the source's, then
 * written with the palette directly behind it, leaving the rows to the caller.
 */
#include "convert/channel_image.h"

namespace rx::convert {

dib::Header ChannelHeader(const dib::Header& source) {
  dib::Header h;
  h.biSize = dib::kInfoHeaderSize;
  h.biWidth = source.biWidth;
  h.biHeight = source.biHeight;
  h.biPlanes = 1;
  h.biBitCount = 8;
  h.biCompression = dib::kUntagged;
  // Widening the height first forms the product in 64 bits, so a large image cannot overflow a
  // signed 32-bit multiplication.
  h.biSizeImage = static_cast<uint32_t>(int64_t{source.biHeight} * dib::RowStride(8, source.biWidth));
  h.biXPelsPerMeter = source.biXPelsPerMeter;
  h.biYPelsPerMeter = source.biYPelsPerMeter;
  h.biClrUsed = 256;
  h.biClrImportant = 256;
  return h;
}

void WriteChannelPrefix(uint8_t* block, const dib::Header& header) {
  dib::WriteHeader(block, header);
  uint8_t* palette = block + dib::kInfoHeaderSize;
  for (uint32_t i = 0; i < 256; ++i) {
    const auto level = static_cast<uint8_t>(i);
    palette[4 * i + 0] = level;
    palette[4 * i + 1] = level;
    palette[4 * i + 2] = level;
    palette[4 * i + 3] = 0;
  }
}

}  // namespace rx::convert
