// Runs of pixels converted between two colour-space ids, with the conversion
// chosen once per call: each (from, to) pair is its own loop with the per-pixel
// kernel inlined, looked up in a table.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rx::kernels {

// Where each component of a pixel sits in memory.
enum class PixelOrder : uint8_t {
  kModel,     // component 0 first, as the per-pixel conversions take it (buffers)
  kReversed,  // component 0 last, where a BGR pixel keeps red (converted images)
};

// Converts `pixels` consecutive pixels packed without gaps, SpaceOf(from).pixelBytes
// each in `src`, SpaceOf(to).pixelBytes each in `dst`.
using SpanFn = void (*)(const uint8_t* src, uint8_t* dst, size_t pixels);

// Whether converting `fromId` to `toId` writes anything. False for the same id,
// for black-generated CMYK (10) from anything but RGB, for CMYK to either CMYK,
// and from 10 to anything but RGB. Both ids must be valid.
bool PairConverts(uint32_t fromId, uint32_t toId);

// The converter of a pair, or null when the pair converts nothing. Above the
// plain level, a pair with a fast span there gets it; it writes the
// same bytes as the plain loop, but reads a run of pixels before it writes
// them, so source and target must not overlap (or be the very same pixels).
//
// Id 10 as a source reads the 4 bytes that conversion to id 10 writes (the
// complements of the ink amounts, C first) and turns them back to RGB with the
// under-colour removal inverse, after complementing them to ink amounts.
SpanFn SpanConverter(uint32_t fromId, uint32_t toId, PixelOrder order);
// The plain loop of a pair, one pixel at a time in memory order, or null as above.
SpanFn PlainSpanConverter(uint32_t fromId, uint32_t toId, PixelOrder order);

}  // namespace rx::kernels
