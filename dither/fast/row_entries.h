// What the fast error-diffusion kernels read as a pixel's entry of E0: the error
// already sent to it plus its source value, read straight from the source row
// instead of a plane unpacked from it first. Palette sources read the grey or
// one component of their colour table (SourcePalette).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "dither/dither_frame.h"

namespace rx::dither {

// (30 R + 59 G + 11 B) / 100 by tables: the three products, and the division as
// a multiplication and a shift, exact for every sum of the products.
struct GreyTables {
  std::array<uint32_t, 256> red{}, green{}, blue{};
};
inline constexpr GreyTables kGreyTables = [] {
  GreyTables t;
  for (uint32_t v = 0; v < 256; ++v) {
    t.red[v] = 30 * v;
    t.green[v] = 59 * v;
    t.blue[v] = 11 * v;
  }
  return t;
}();
inline constexpr uint32_t kHundredthFactor = 5243;  // ceil(2^19 / 100)
inline constexpr uint32_t kHundredthShift = 19;
constexpr uint32_t Hundredth(uint32_t sum) { return (sum * kHundredthFactor) >> kHundredthShift; }
constexpr bool HundredthIsExact() {
  for (uint32_t s = 0; s <= 100 * 255; ++s)
    if (Hundredth(s) != s / 100) return false;
  return true;
}
static_assert(HundredthIsExact());

inline uint32_t GreyByTables(uint32_t red, uint32_t green, uint32_t blue) {
  return Hundredth(kGreyTables.red[red] + kGreyTables.green[green] + kGreyTables.blue[blue]);
}

// E0 plus one component of a 24-bit pixel: `component` points at the row's
// first byte of that component (blue at 0, green at 1, red at 2).
struct Bgr24Entries {
  const int16_t* e0;
  const uint8_t* component;
  intptr_t operator()(intptr_t x) const { return e0[x] + intptr_t{component[3 * x]}; }
};

// E0 plus one component of an 8-bit pixel's colour-table entry.
struct Palette8Entries {
  const int16_t* e0;
  const uint8_t* row;
  const uint8_t* component;  // 256 entries
  intptr_t operator()(intptr_t x) const { return e0[x] + intptr_t{component[row[x]]}; }
};

// E0 plus one component of a 4-bit pixel's colour-table entry (high nibble
// first).
struct Palette4Entries {
  const int16_t* e0;
  const uint8_t* row;
  const uint8_t* component;  // 16 entries used
  intptr_t operator()(intptr_t x) const {
    const uint32_t pair = row[x >> 1];
    return e0[x] + intptr_t{component[(x & 1) ? pair & 0x0Fu : pair >> 4]};
  }
};

// E0 plus the grey of a 24-bit pixel (blue, green, red).
struct Bgr24GreyEntries {
  const int16_t* e0;
  const uint8_t* row;
  intptr_t operator()(intptr_t x) const {
    const uint8_t* p = row + 3 * x;
    return e0[x] + intptr_t(GreyByTables(p[2], p[1], p[0]));
  }
};

}  // namespace rx::dither
