// Brightness and contrast through one 256-entry table applied to every colour
// byte: the pixel bytes of 24-bit images, the palette of 4- and 8-bit images.
#pragma once

#include <array>
#include <cstdint>

#include "simd/dispatch.h"

namespace rx::adjust {

inline constexpr int32_t kMinBrightnessContrast = -100;
inline constexpr int32_t kMaxBrightnessContrast = 100;

// B = truncate(brightness × 128 / 100) and C = truncate(contrast × 128 / 100) in
// integers; then v = clamp(i + B) and table[i] = truncate(clamp(v × (contrast +
// 100) / 100 − C)) in doubles, multiplication first. With contrast 0 the second
// step is the identity; otherwise it scales around 128 with C as a truncated
// integer offset. Both values must lie in −100..100.
std::array<uint8_t, 256> BrightnessContrastTable(int32_t brightness, int32_t contrast);

// The same bytes computed rather than looked up, so that rows vectorise. With v
// = clamp(i + B) and n = v × (contrast + 100), the double n / 100 − C is within
// a few units in the last place of the rational (n − 100 C) / 100, whose
// fractional part is a multiple of 1 / 100; so it truncates to floor((n − 100 C)
// / 100), and the byte is that clamped to 0..255. In 16 bits: n + max(−100 C, 0)
// stays below 65536, and subtracting max(100 C, 0) saturates at 0.
struct BrightnessContrastBytes {
  int16_t offset;  // B
  uint16_t scale;  // contrast + 100
  uint16_t lift;   // −100 C when C < 0, else 0
  uint16_t drop;   // 100 C when C > 0, else 0

  static BrightnessContrastBytes For(int32_t brightness, int32_t contrast);
};

// out[i] = the table's value of in[i] for `count` bytes.
using BrightnessContrastRow = void (*)(const BrightnessContrastBytes& bytes, const uint8_t* in,
                                       uint8_t* out, int64_t count);
// The fast row at `level` (above plain).
BrightnessContrastRow BrightnessContrastRowAt(simd::Level level);

}  // namespace rx::adjust
