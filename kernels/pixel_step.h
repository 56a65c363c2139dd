// One pixel converted between two colour-space ids with the per-pixel
// conversions, components in model order on both sides, and the moves between
// a pixel in memory and its components. The plain span loops are built from
// these, and the fast spans fall back on them wherever they cannot decide a
// byte themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "color/conversions.h"
#include "kernels/color_spaces.h"
#include "kernels/pixel_spans.h"

namespace rx::kernels {

// The per-pixel CMYK forms return C, M, Y, K from the least significant byte up.
inline void StoreQuad(uint32_t word, uint8_t* out) {
  out[0] = static_cast<uint8_t>(word);
  out[1] = static_cast<uint8_t>(word >> 8);
  out[2] = static_cast<uint8_t>(word >> 16);
  out[3] = static_cast<uint8_t>(word >> 24);
}

template <uint32_t From, uint32_t To>
inline void ConvertPixel(const uint8_t* in, uint8_t* out) {
  constexpr color::Model from = SpaceOf(From).model;
  constexpr color::Model to = SpaceOf(To).model;
  if constexpr (To == kCmykUcrId) {
    StoreQuad(color::RGBtoCMYKUcr(in), out);
  } else if constexpr (From == kCmykUcrId) {
    // The stored bytes are complements; the inverse takes ink amounts.
    const uint8_t inks[4] = {static_cast<uint8_t>(255 - in[0]), static_cast<uint8_t>(255 - in[1]),
                             static_cast<uint8_t>(255 - in[2]), static_cast<uint8_t>(255 - in[3])};
    color::CMYKUcrtoRGB(out, inks);
  } else if constexpr (To == kCmykId) {
    StoreQuad(color::ConvertToCmyk<from>(in), out);
  } else {
    color::Convert<from, to>(out, in);
  }
}

// Byte k of a pixel in memory holds component k (model order) or component
// Bytes − 1 − k (reversed). Written as one expression per byte, so that the
// components stay in registers.
template <size_t Bytes, PixelOrder Order, size_t K>
constexpr size_t kMemoryByte = Order == PixelOrder::kModel ? K : Bytes - 1 - K;

template <size_t Bytes, PixelOrder Order, size_t... K>
inline void LoadComponents(const uint8_t* src, uint8_t* components, std::index_sequence<K...>) {
  ((components[K] = src[kMemoryByte<Bytes, Order, K>]), ...);
}

template <size_t Bytes, PixelOrder Order, size_t... K>
inline void StoreComponents(const uint8_t* components, uint8_t* dst, std::index_sequence<K...>) {
  ((dst[kMemoryByte<Bytes, Order, K>] = components[K]), ...);
}

// One pixel from memory to memory, in the layout `Order`.
template <uint32_t From, uint32_t To, PixelOrder Order>
inline void ConvertStoredPixel(const uint8_t* src, uint8_t* dst) {
  constexpr size_t kIn = SpaceOf(From).pixelBytes;
  constexpr size_t kOut = SpaceOf(To).pixelBytes;
  uint8_t in[4];
  uint8_t out[4];
  LoadComponents<kIn, Order>(src, in, std::make_index_sequence<kIn>());
  ConvertPixel<From, To>(in, out);
  StoreComponents<kOut, Order>(out, dst, std::make_index_sequence<kOut>());
}

}  // namespace rx::kernels
