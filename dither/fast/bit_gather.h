// Eight byte-wide decisions at a time in one 64-bit word, and their bits
// gathered into one output byte, most significant first.
#pragma once

#include <bit>
#include <cstdint>

namespace rx::dither {

// Byte-wise a >= b (unsigned) for the eight bytes of two words: the top bit of
// each byte of the result is set where it holds. The low seven bits are compared
// with a subtraction that cannot borrow across bytes; the top bits decide alone
// where they differ.
constexpr uint64_t BytesAtLeast(uint64_t a, uint64_t b) {
  constexpr uint64_t kTop = 0x8080808080808080u;
  const uint64_t low = (a | kTop) - (b & ~kTop);
  return ((a & ~b) | (~(a ^ b) & low)) & kTop;
}

// The top bits of the eight bytes (byte k, in memory order, is pixel k) as one
// output byte, pixel 0 in its most significant bit. The multiplier moves the bit
// of byte k to bit 63 - k; its terms never meet, so no sum carries.
constexpr uint8_t GatherTopBits(uint64_t tops) {
  return static_cast<uint8_t>(((tops >> 7) * 0x8040201008040201u) >> 56);
}

// Words are loaded from memory with the first pixel in the lowest byte.
static_assert(std::endian::native == std::endian::little);

static_assert(BytesAtLeast(0x00FF7F8081010200u, 0x0000808080020201u) == 0x8080008080008000u);
static_assert(GatherTopBits(0x0000000000000080u) == 0x80);
static_assert(GatherTopBits(0x8000000000000000u) == 0x01);
static_assert(GatherTopBits(0x8080808080808080u) == 0xFF);
static_assert(GatherTopBits(0x0080008000800080u) == 0xAA);

}  // namespace rx::dither
