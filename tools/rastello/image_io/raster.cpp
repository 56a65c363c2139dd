#include "image_io/raster.h"

#include <cstring>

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
void Put16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }
}  // namespace

int32_t Dib::width() const { return static_cast<int32_t>(Get32(bytes.data() + 4)); }
int32_t Dib::height() const { return static_cast<int32_t>(Get32(bytes.data() + 8)); }
uint16_t Dib::bitCount() const { return Get16(bytes.data() + 14); }
uint32_t Dib::compression() const { return Get32(bytes.data() + 16); }
uint32_t Dib::colorTableEntries() const {
  uint32_t used = Get32(bytes.data() + 32);
  if (used != 0) return used;
  switch (bitCount()) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
  }
}
size_t Dib::stride() const { return ((size_t(bitCount()) * size_t(width()) + 31) / 32) * 4; }

Dib MakeDib(int32_t width, int32_t height, uint16_t bits, uint32_t paletteEntries) {
  Dib dib;
  size_t stride = ((size_t(bits) * size_t(width) + 31) / 32) * 4;
  size_t image = stride * size_t(height);
  dib.bytes.assign(40 + 4 * size_t(paletteEntries) + image, 0);
  uint8_t* h = dib.bytes.data();
  Put32(h + 0, 40);
  Put32(h + 4, static_cast<uint32_t>(width));
  Put32(h + 8, static_cast<uint32_t>(height));
  Put16(h + 12, 1);
  Put16(h + 14, bits);
  Put32(h + 20, static_cast<uint32_t>(image));
  Put32(h + 24, 2835);  // 72 dots per inch
  Put32(h + 28, 2835);
  Put32(h + 32, paletteEntries);
  return dib;
}

}  // namespace rastello
