#include "image_io/bmp.h"

#include <cstring>
#include <string>

namespace rastello {

namespace {

uint32_t Get32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
uint16_t Get16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
void Put32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

constexpr uint32_t kBitfields = 3;
// biCompression values the library itself writes to mark a colour model.
bool IsColorSpaceTag(uint32_t c) { return c >= 10 && c <= 17; }

}  // namespace

Dib DecodeBmp(const std::vector<uint8_t>& file) {
  if (file.size() < 2 || file[0] != 'B' || file[1] != 'M')
    throw ImageError("not a BMP file (no 'BM' signature)");
  if (file.size() < 14 + 12) throw ImageError("truncated BMP header");
  const uint8_t* info = file.data() + 14;
  uint32_t headerSize = Get32(info);
  if (headerSize != 12 && headerSize < 40) throw ImageError("unsupported BMP header size " + std::to_string(headerSize));
  if (14 + uint64_t(headerSize) > file.size()) throw ImageError("truncated BMP header");

  bool core = headerSize == 12;
  int64_t width, height;
  uint16_t bits;
  uint32_t compression = 0, clrUsed = 0;
  if (core) {
    width = Get16(info + 4);
    height = static_cast<int16_t>(Get16(info + 6));
    bits = Get16(info + 10);
  } else {
    width = static_cast<int32_t>(Get32(info + 4));
    height = static_cast<int32_t>(Get32(info + 8));
    bits = Get16(info + 14);
    compression = Get32(info + 16);
    clrUsed = Get32(info + 32);
  }
  bool topDown = height < 0;
  if (topDown) height = -height;
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide ||
      width * height > kMaxPixels)
    throw ImageError("BMP dimensions " + std::to_string(width) + " x " + std::to_string(height) +
                     " are not supported");
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
    throw ImageError("BMP depth of " + std::to_string(bits) + " bits is not supported");
  if (compression == kBitfields && bits == 32 && headerSize >= 52) {
    // Only the plain blue-green-red layout is accepted as bit fields.
    if (Get32(info + 40) != 0x00FF0000u || Get32(info + 44) != 0x0000FF00u ||
        Get32(info + 48) != 0x000000FFu)
      throw ImageError("BMP bit-field layouts other than blue, green, red are not supported");
    compression = 0;
  }
  if (compression != 0 && !IsColorSpaceTag(compression))
    throw ImageError("compressed BMP files (compression " + std::to_string(compression) +
                     ") are not supported");

  uint32_t maxEntries = bits <= 8 ? (1u << bits) : 0;
  uint32_t entries = bits <= 8 ? (clrUsed != 0 ? clrUsed : maxEntries) : 0;
  if (entries > maxEntries) throw ImageError("BMP colour table is larger than its depth allows");
  size_t entrySize = core ? 3 : 4;
  uint64_t tableStart = 14 + uint64_t(headerSize);
  // Bit-field masks after a 40-byte header come before the colour table.
  if (headerSize == 40 && Get32(info + 16) == kBitfields) tableStart += 12;
  if (tableStart + uint64_t(entries) * entrySize > file.size())
    throw ImageError("truncated BMP colour table");

  // The rows must be in the file before the picture is allocated: a few header
  // bytes must not make the reader ask for a gigabyte.
  uint64_t offBits = Get32(file.data() + 10);
  const uint64_t stride = (uint64_t(bits) * uint64_t(width) + 31) / 32 * 4;
  if (offBits < tableStart || offBits + stride * uint64_t(height) > file.size())
    throw ImageError("truncated BMP pixel data");

  Dib dib = MakeDib(static_cast<int32_t>(width), static_cast<int32_t>(height), bits, entries);
  if (compression != 0) Put32(dib.bytes.data() + 16, compression);
  uint8_t* table = dib.bytes.data() + 40;
  for (uint32_t i = 0; i < entries; ++i) {
    const uint8_t* e = file.data() + tableStart + i * entrySize;
    table[4 * i + 0] = e[0];
    table[4 * i + 1] = e[1];
    table[4 * i + 2] = e[2];
    table[4 * i + 3] = core ? 0 : e[3];
  }
  Put32(dib.bytes.data() + 24, core ? 2835u : Get32(info + 24));
  Put32(dib.bytes.data() + 28, core ? 2835u : Get32(info + 28));

  for (int64_t y = 0; y < height; ++y) {
    int64_t source = topDown ? height - 1 - y : y;
    std::memcpy(dib.row(static_cast<int32_t>(y)), file.data() + offBits + size_t(source) * stride,
                size_t(stride));
  }
  if (bits <= 8) {
    for (int32_t y = 0; y < dib.height(); ++y) {
      const uint8_t* row = dib.row(y);
      for (int32_t x = 0; x < dib.width(); ++x) {
        int shift = 8 - bits - int((int64_t(x) * bits) % 8);
        uint32_t index = (row[size_t(x) * bits / 8] >> shift) & ((1u << bits) - 1);
        if (index >= entries)
          throw ImageError("BMP pixel uses palette index " + std::to_string(index) +
                           " but the colour table has " + std::to_string(entries) + " entries");
      }
    }
  }
  return dib;
}

std::vector<uint8_t> EncodeBmp(const Dib& dib) {
  std::vector<uint8_t> file(14 + dib.bytes.size());
  file[0] = 'B';
  file[1] = 'M';
  Put32(file.data() + 2, static_cast<uint32_t>(file.size()));
  Put32(file.data() + 10, static_cast<uint32_t>(14 + dib.bitsOffset()));
  std::memcpy(file.data() + 14, dib.bytes.data(), dib.bytes.size());
  return file;
}

}  // namespace rastello
