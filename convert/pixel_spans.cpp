/*
 * Resolves two colour-space ids and a byte order to a function that converts a run of pixels. Both
 * tables are filled at compile time with one instantiation per convertible pair, so the choice of
 * models is made once per lookup and not per pixel. Each span loads a pixel into model order,
 * converts it and stores it back in the requested order.
 */
#include "convert/pixel_spans.h"

#include <array>
#include <utility>

#include "color/conversions.h"
#include "convert/color_spaces.h"

namespace rx::convert {

namespace {

// The UCR id pairs only with RGB, in both directions; its tests come first so that the last line
// need only bar plain CMYK from the quad spaces.
constexpr bool Converts(uint32_t from, uint32_t to) {
  if (from == to) return false;
  if (to == kCmykUcrId) return from == kRgbId;
  if (from == kCmykUcrId) return to == kRgbId;
  return !(from == kCmykId && IsQuadSpace(to));
}

// The per-pixel CMYK forms return C, M, Y, K from the least significant byte up.
inline void StoreQuad(uint32_t word, uint8_t* out) {
  // Shifts make the result independent of the machine's byte order: 0x04030201 is stored as 1, 2,
  // 3, 4.
  out[0] = static_cast<uint8_t>(word);
  out[1] = static_cast<uint8_t>(word >> 8);
  out[2] = static_cast<uint8_t>(word >> 16);
  out[3] = static_cast<uint8_t>(word >> 24);
}

// One pixel, components in model order on both sides.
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

// With three reversed bytes B, G, R, component 0 is read from byte 3 - 1 - 0 = 2, the red one.
template <size_t Bytes, PixelOrder Order, size_t... K>
inline void Load(const uint8_t* src, uint8_t* components, std::index_sequence<K...>) {
  ((components[K] = src[kMemoryByte<Bytes, Order, K>]), ...);
}

template <size_t Bytes, PixelOrder Order, size_t... K>
inline void Store(const uint8_t* components, uint8_t* dst, std::index_sequence<K...>) {
  ((dst[kMemoryByte<Bytes, Order, K>] = components[K]), ...);
}

template <uint32_t From, uint32_t To, PixelOrder Order>
void ConvertSpan(const uint8_t* src, uint8_t* dst, size_t pixels) {
  constexpr size_t kIn = SpaceOf(From).pixelBytes;
  constexpr size_t kOut = SpaceOf(To).pixelBytes;
  // Each side advances by its own pixel size, for example 3 bytes read and 4 written from RGB to
  // CMYK. Row padding is not skipped, so a run must stay within one row.
  for (size_t p = 0; p < pixels; ++p, src += kIn, dst += kOut) {
    uint8_t in[4];
    uint8_t out[4];
    Load<kIn, Order>(src, in, std::make_index_sequence<kIn>());
    ConvertPixel<From, To>(in, out);
    Store<kOut, Order>(out, dst, std::make_index_sequence<kOut>());
  }
}

constexpr size_t kIds = kLastId - kFirstId + 1;
using SpanTable = std::array<SpanFn, kIds * kIds>;

template <size_t Index, PixelOrder Order>
constexpr SpanFn Entry() {
  // Undoes the index formula of SpanConverter, source id as the row and target id as the column:
  // index kIds + 2 gives kFirstId + 1 and kFirstId + 2. The two must change together.
  constexpr uint32_t from = static_cast<uint32_t>(Index / kIds) + kFirstId;
  constexpr uint32_t to = static_cast<uint32_t>(Index % kIds) + kFirstId;
  // The discarded branch is never instantiated, so a pair that is refused needs no pixel
  // conversion to exist.
  if constexpr (Converts(from, to)) {
    return &ConvertSpan<from, to, Order>;
  } else {
    return nullptr;
  }
}

template <PixelOrder Order, size_t... Index>
constexpr SpanTable MakeTable(std::index_sequence<Index...>) {
  return SpanTable{Entry<Index, Order>()...};
}

constexpr SpanTable kModelOrderSpans =
    MakeTable<PixelOrder::kModel>(std::make_index_sequence<kIds * kIds>());
constexpr SpanTable kReversedSpans =
    MakeTable<PixelOrder::kReversed>(std::make_index_sequence<kIds * kIds>());

}  // namespace

bool PairConverts(uint32_t fromId, uint32_t toId) { return Converts(fromId, toId); }

SpanFn SpanConverter(uint32_t fromId, uint32_t toId, PixelOrder order) {
  // Must precede the index arithmetic, since an id out of range would address outside the table.
  // Null is also the table's answer for valid ids that do not convert.
  if (!IsColorSpaceId(fromId) || !IsColorSpaceId(toId)) return nullptr;
  const size_t index = (fromId - kFirstId) * kIds + (toId - kFirstId);
  return order == PixelOrder::kModel ? kModelOrderSpans[index] : kReversedSpans[index];
}

}  // namespace rx::convert
