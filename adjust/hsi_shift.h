// The HSI moves shared by hue/saturation and colour replacement: degrees on the
// byte scale of the HSI hue, the selected hue range, and the shift of one HSI
// pixel by a hue step and two deltas.
#pragma once

#include <cstdint>

namespace rx::adjust {

// Degrees to the hue byte scale (255 steps for the whole circle), truncated
// toward zero: 180 gives 127, -180 gives -127, 90 gives 63. Works for range
// bounds (0..360) and hue shifts (-180..180) alike.
inline int32_t DegreesToHueSteps(int64_t degrees) {
  return static_cast<int32_t>(static_cast<double>(degrees) / 360.0 * 255.0);
}

// A hue range on the byte scale, bounds included. lo > hi wraps through hue 0:
// then it means hi and below, or lo and above. The bounds are compared unsigned,
// so values a dialog leaves outside 0..255 still select consistently.
struct HueRange {
  uint32_t lo = 0;
  uint32_t hi = 255;

  bool Contains(uint8_t hue) const {
    if (lo <= hi) return lo <= hue && hue <= hi;
    return hue <= hi || hue >= lo;
  }
};

inline uint8_t ClampToByte(int64_t v) {
  return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// Rotates the hue byte by `hueStep` on the 255-step circle (byte 0 and byte 255
// are the same hue, hence the 255 rather than 256) and moves saturation and
// intensity by their deltas, clamped. 64-bit sums: a dialog may leave any value.
struct HsiShift {
  int64_t hueStep = 0;
  int64_t saturationDelta = 0;
  int64_t intensityDelta = 0;

  void Apply(uint8_t* hsi) const {
    int64_t hue = hsi[0] + hueStep;
    if (hue < 0) hue += 255;
    if (hue > 255) hue -= 255;
    hsi[0] = static_cast<uint8_t>(hue);  // only a dialog's out-of-range step leaves 0..255
    hsi[1] = ClampToByte(hsi[1] + saturationDelta);
    hsi[2] = ClampToByte(hsi[2] + intensityDelta);
  }
};

}  // namespace rx::adjust
