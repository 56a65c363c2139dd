// Brightness and contrast through one 256-entry table applied to every colour
// byte: the pixel bytes of 24-bit images, the palette of 4- and 8-bit images.
#pragma once

#include <array>
#include <cstdint>

namespace rx::adjust {

inline constexpr int32_t kMinBrightnessContrast = -100;
inline constexpr int32_t kMaxBrightnessContrast = 100;

// B = truncate(brightness × 128 / 100) and C = truncate(contrast × 128 / 100) in
// integers; then v = clamp(i + B) and table[i] = truncate(clamp(v × (contrast +
// 100) / 100 − C)) in doubles, multiplication first. With contrast 0 the second
// step is the identity; otherwise it scales around 128 with C as a truncated
// integer offset. Both values must lie in −100..100.
std::array<uint8_t, 256> BrightnessContrastTable(int32_t brightness, int32_t contrast);

}  // namespace rx::adjust
