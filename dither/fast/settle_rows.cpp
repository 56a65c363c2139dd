// The settling pass, one body compiled for each level it serves.
//
// Why the builds are entry points with a target attribute rather than this file
// compiled a second time with -mavx2: a whole translation unit built for AVX2
// emits every inline function and template it instantiates from shared headers
// (the standard library's and ours) as weak symbols holding AVX2 code, and the
// linker may keep those copies for baseline callers. With the attribute only the
// entry point and the always-inline body it takes in are AVX2 code; whatever
// else they call stays an ordinary baseline instance.
#include "dither/fast/settle_rows.h"

#include <algorithm>
#include <cstring>

#include "dither/fast/bit_gather.h"

namespace rx::dither {

namespace {

RX_KERNEL_INLINE void SettleBilevelBody(int16_t* values, uint8_t* out, int32_t x0, int32_t x1) {
  constexpr int32_t kChunk = 512;
  alignas(16) uint8_t tops[kChunk + 8];  // 0x80 where the pixel is on
  for (int32_t y0 = x0; y0 < x1; y0 += kChunk) {
    const int32_t n = x1 - y0 < kChunk ? x1 - y0 : kChunk;
    int16_t* v = values + y0;
    for (int32_t t = 0; t < n; ++t) {
      const bool on = v[t] > 128;
      tops[t] = on ? 0x80 : 0;
      v[t] = static_cast<int16_t>(v[t] - (on ? 255 : 0));
    }
    std::memset(tops + n, 0, 8);
    for (int32_t t = 0; t < n; t += 8) {
      uint64_t word;
      std::memcpy(&word, tops + t, 8);
      out[(y0 + t) >> 3] = GatherTopBits(word);
    }
  }
}

RX_KERNEL_INLINE void SettleRgb332Body(int16_t* __restrict red, int16_t* __restrict green,
                                       int16_t* __restrict blue, uint8_t* __restrict out,
                                       int32_t x0, int32_t x1) {
  for (int32_t x = x0; x < x1; ++x) {
    // A shift instead of the truncating division: the two differ only below 0,
    // where both levels clamp to 0.
    const int16_t r = red[x], g = green[x], b = blue[x];
    const int16_t qr = std::clamp<int16_t>(static_cast<int16_t>(r >> 5), 0, 7);
    const int16_t qg = std::clamp<int16_t>(static_cast<int16_t>(g >> 5), 0, 7);
    const int16_t qb = std::clamp<int16_t>(static_cast<int16_t>(b >> 6), 0, 3);
    red[x] = static_cast<int16_t>(r - 32 * qr);
    green[x] = static_cast<int16_t>(g - 32 * qg);
    blue[x] = static_cast<int16_t>(b - 64 * qb);
    out[x] = static_cast<uint8_t>(qr * 32 + qg * 4 + qb);
  }
}

}  // namespace

void SettleBilevelBaseline(int16_t* values, uint8_t* out, int32_t x0, int32_t x1) {
  SettleBilevelBody(values, out, x0, x1);
}
RX_TARGET_AVX2 void SettleBilevelWide(int16_t* values, uint8_t* out, int32_t x0, int32_t x1) {
  SettleBilevelBody(values, out, x0, x1);
}
void SettleRgb332Baseline(int16_t* red, int16_t* green, int16_t* blue, uint8_t* out, int32_t x0,
                          int32_t x1) {
  SettleRgb332Body(red, green, blue, out, x0, x1);
}
RX_TARGET_AVX2 void SettleRgb332Wide(int16_t* red, int16_t* green, int16_t* blue, uint8_t* out,
                                     int32_t x0, int32_t x1) {
  SettleRgb332Body(red, green, blue, out, x0, x1);
}

}  // namespace rx::dither
