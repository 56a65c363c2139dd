/*
 * Walks a PNG's chunks from the signature to IEND and throws ImageError at the first damage found.
 * It looks only at the framing, the CRCs and the presence of IHDR and IDAT; nothing is
 * decompressed.
 */
#include "image_io/png_chunks.h"

#include <zlib.h>

#include <cstring>
#include <string>

#include "image_io/raster.h"

namespace rastello {

namespace {

uint32_t BigEndian32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

[[noreturn]] void Damaged(const std::string& why) { throw ImageError("cannot decode PNG: " + why); }

}  // namespace

void CheckPngChunks(const std::vector<uint8_t>& file) {
  constexpr size_t kSignatureBytes = 8;
  size_t at = kSignatureBytes;
  bool first = true, sawData = false;
  for (;;) {
    if (file.size() - at < 12) Damaged("truncated PNG file");
    const uint32_t length = BigEndian32(file.data() + at);
    const std::string type(reinterpret_cast<const char*>(file.data() + at + 4), 4);
    // Lengths are at most 2^31 - 1 bytes; anything the file cannot hold is a truncation.
    if (length > 0x7FFFFFFFu) Damaged(type + ": chunk length too large");
    if (file.size() - at - 12 < length) Damaged("truncated PNG file");
    if (first && (type != "IHDR" || length != 13)) Damaged("the file does not start with its header chunk");
    first = false;
    const uint8_t* typeAndData = file.data() + at + 4;
    // The CRC covers type and data but not the length field. The cap on length keeps 4 + length
    // within 32 bits.
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), typeAndData, static_cast<uInt>(4 + length));
    if (crc != BigEndian32(typeAndData + 4 + length)) Damaged(type + ": CRC error");
    if (type == "IDAT") sawData = true;
    // Skips length, type, CRC and data: after the 13-byte IHDR, at goes from 8 to 33.
    at += size_t(12) + length;
    if (type == "IEND") break;
  }
  if (!sawData) Damaged("the file holds no image data");
}

}  // namespace rastello
