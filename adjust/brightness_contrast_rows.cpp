// The fast rows of ColorBrightnessContrast: the table's arithmetic on every
// byte, in 16-bit lanes; with AVX-512 VBMI, that arithmetic on the 256 byte
// values once per row and the row looked up in the resulting table.
#include <algorithm>
#include <array>

#include "adjust/brightness_contrast.h"
#include "adjust/byte_lookup.h"
#include "simd/dispatch.h"

namespace rx::adjust {

BrightnessContrastBytes BrightnessContrastBytes::For(int32_t brightness, int32_t contrast) {
  const int32_t contrastOffset = contrast * 128 / 100;  // toward zero, as the table's
  const int32_t shift = 100 * contrastOffset;           // −12800 … 12800
  return BrightnessContrastBytes{
      static_cast<int16_t>(brightness * 128 / 100), static_cast<uint16_t>(contrast + 100),
      static_cast<uint16_t>(shift < 0 ? -shift : 0), static_cast<uint16_t>(shift > 0 ? shift : 0)};
}

namespace {

RX_KERNEL_INLINE void Bytes(const BrightnessContrastBytes& b, const uint8_t* __restrict in,
                            uint8_t* __restrict out, int64_t count) {
  const int16_t offset = b.offset;
  const uint16_t scale = b.scale, lift = b.lift, drop = b.drop;
  for (int64_t i = 0; i < count; ++i) {
    const auto v = static_cast<uint16_t>(
        std::clamp<int16_t>(static_cast<int16_t>(in[i] + offset), int16_t{0}, int16_t{255}));
    const auto n = static_cast<uint16_t>(v * scale + lift);  // at most 51000 + 12800
    const auto x = static_cast<uint16_t>(n > drop ? n - drop : 0);
    const auto q = static_cast<uint16_t>(x / 100);
    out[i] = static_cast<uint8_t>(q < 255 ? q : 255);
  }
}

void ScalarBytes(const BrightnessContrastBytes& b, const uint8_t* in, uint8_t* out, int64_t count) {
  Bytes(b, in, out, count);
}

RX_TARGET_AVX2 void WideBytes(const BrightnessContrastBytes& b, const uint8_t* in,
                                     uint8_t* out, int64_t count) {
  Bytes(b, in, out, count);
}

// Below a table's worth of bytes, computing them costs less than the table.
constexpr int64_t kLookupMinimumBytes = 256;

RX_TARGET_AVX512VBMI void LookupRow(const BrightnessContrastBytes& b, const uint8_t* in,
                                    uint8_t* out, int64_t count) {
  if (count < kLookupMinimumBytes) return Bytes(b, in, out, count);
  alignas(64) uint8_t values[256];
  for (int i = 0; i < 256; ++i) values[i] = static_cast<uint8_t>(i);
  alignas(64) uint8_t table[256];
  Bytes(b, values, table, 256);
  LookupBytesVbmi(table, in, out, count);
}

}  // namespace

BrightnessContrastRow BrightnessContrastRowAt(simd::Level level) {
  if (simd::VbmiAt(level)) return &LookupRow;
  return level >= simd::Level::kAvx2 ? &WideBytes : &ScalarBytes;
}

}  // namespace rx::adjust
