/*
 * Compiles one loop for each pair of ids that converts something and keeps their addresses in two
 * constant tables, one per pixel order. A lookup validates both ids, then indexes by source and
 * target. A fast span is sought only after the plain lookup succeeds, so a null plain entry
 * settles the answer at every level.
 */
#include "kernels/pixel_spans.h"

#include <array>
#include <utility>

#include "kernels/color_spaces.h"
#include "kernels/fast_spans.h"
#include "kernels/pixel_step.h"
#include "simd/dispatch.h"

namespace rx::kernels {

namespace {

constexpr bool Converts(uint32_t from, uint32_t to) {
  if (from == to) return false;
  if (to == kCmykUcrId) return from == kRgbId;
  if (from == kCmykUcrId) return to == kRgbId;
  return !(from == kCmykId && IsQuadSpace(to));
}

// Each pixel is loaded whole before any of it is stored, so src may equal dst when both pixel
// sizes match.
template <uint32_t From, uint32_t To, PixelOrder Order>
void ConvertSpan(const uint8_t* src, uint8_t* dst, size_t pixels) {
  constexpr size_t kIn = SpaceOf(From).pixelBytes;
  constexpr size_t kOut = SpaceOf(To).pixelBytes;
  for (size_t p = 0; p < pixels; ++p, src += kIn, dst += kOut) {
    ConvertStoredPixel<From, To, Order>(src, dst);
  }
}

constexpr size_t kIds = kLastId - kFirstId + 1;
using SpanTable = std::array<SpanFn, kIds * kIds>;

template <size_t Index, PixelOrder Order>
constexpr SpanFn Entry() {
  // Rows are sources, columns targets: index kIds + 2 is the second source id with the third
  // target id.
  constexpr uint32_t from = static_cast<uint32_t>(Index / kIds) + kFirstId;
  constexpr uint32_t to = static_cast<uint32_t>(Index % kIds) + kFirstId;
  // The discarded branch is not instantiated, so a pair that converts nothing needs no per-pixel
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

SpanFn PlainSpanConverter(uint32_t fromId, uint32_t toId, PixelOrder order) {
  // Must precede the unsigned subtraction, which would wrap for an id below kFirstId and index
  // outside the table.
  if (!IsColorSpaceId(fromId) || !IsColorSpaceId(toId)) return nullptr;
  const size_t index = (fromId - kFirstId) * kIds + (toId - kFirstId);
  return order == PixelOrder::kModel ? kModelOrderSpans[index] : kReversedSpans[index];
}

SpanFn SpanConverter(uint32_t fromId, uint32_t toId, PixelOrder order) {
  const SpanFn plain = PlainSpanConverter(fromId, toId, order);
  const simd::Level level = simd::ActiveLevel();
  if (plain == nullptr || level == simd::Level::kPlain) return plain;
  const SpanFn fast = FastSpanConverter(fromId, toId, order, level);
  return fast != nullptr ? fast : plain;
}

}  // namespace rx::kernels
