/*
 * Reads a picture's shape straight from its header bytes on every call, with nothing cached, so a
 * change to the header shows at once. Dib's accessors go through a temporary DibView, which keeps
 * the field offsets in one place, and MakeDib writes the same offsets. The buffer must hold at
 * least the 40 header bytes.
 */
#include "image_io/raster.h"

#include "image_io/header_fields.h"

namespace rastello {

int32_t Dib::width() const { return DibView(*this).width(); }
int32_t Dib::height() const { return DibView(*this).height(); }
uint16_t Dib::bitCount() const { return DibView(*this).bitCount(); }
uint32_t Dib::compression() const { return DibView(*this).compression(); }
uint32_t Dib::colorTableEntries() const { return DibView(*this).colorTableEntries(); }
size_t Dib::stride() const { return DibView(*this).stride(); }

int32_t DibView::width() const { return static_cast<int32_t>(Get32(data_ + 4)); }
int32_t DibView::height() const { return static_cast<int32_t>(Get32(data_ + 8)); }
uint16_t DibView::bitCount() const { return Get16(data_ + 14); }
uint32_t DibView::compression() const { return Get32(data_ + 16); }
uint32_t DibView::colorTableEntries() const {
  // Zero means the full table for the depth, for example 16 entries at 4 bits; depths above 8 then
  // have none.
  uint32_t used = Get32(data_ + 32);
  if (used != 0) return used;
  switch (bitCount()) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
  }
}
size_t DibView::stride() const { return DibRowBytes(bitCount(), uint32_t(width())); }

Dib MakeDib(int32_t width, int32_t height, uint16_t bits, uint32_t paletteEntries) {
  Dib dib;
  size_t stride = DibRowBytes(bits, uint32_t(width));
  size_t image = stride * size_t(height);
  // The zero fill also sets the compression field, which MakeDib does not write, and gives callers
  // rows they can OR pixels into.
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
