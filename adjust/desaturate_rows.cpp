// The fast rows of Desaturate: the grey table looked up by each pixel's largest
// and smallest byte, as the per-pixel step does.
#include <algorithm>
#include <bit>
#include <cstring>

#include "adjust/desaturate.h"
#include "simd/dispatch.h"

namespace rx::adjust {

namespace {

// Selections rather than std::max / std::min, which the compiler may turn into
// branches that varied pixels mispredict.
RX_KERNEL_INLINE uint32_t GreyOf(const uint8_t* table, const uint8_t* bgr) {
  const uint32_t b = bgr[0], g = bgr[1], r = bgr[2];
  const uint32_t hiBG = b > g ? b : g, loBG = b < g ? b : g;
  const uint32_t hi = hiBG > r ? hiBG : r, lo = loBG < r ? loBG : r;
  return table[hi << 8 | lo];
}

RX_KERNEL_INLINE void PutGrey(uint8_t* out, uint32_t v) {
  out[0] = static_cast<uint8_t>(v);
  out[1] = static_cast<uint8_t>(v);
  out[2] = static_cast<uint8_t>(v);
}

// Four greys as three 32-bit words (byte 0 the lowest).
RX_KERNEL_INLINE void PutFourGreys(uint8_t* out, uint32_t v0, uint32_t v1, uint32_t v2,
                                   uint32_t v3) {
  const uint32_t w0 = v0 * 0x010101u | v1 << 24;
  const uint32_t w1 = v1 * 0x0101u | v2 * 0x01010000u;
  const uint32_t w2 = v2 | v3 * 0x01010100u;
  std::memcpy(out, &w0, 4);
  std::memcpy(out + 4, &w1, 4);
  std::memcpy(out + 8, &w2, 4);
}

// Four pixels at a time, written as three 32-bit words of their greys.
void ScalarRow(const uint8_t* table, const uint8_t* in, uint8_t* out, int64_t width) {
  int64_t x = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (; x + 4 <= width; x += 4, in += 12, out += 12) {
      PutFourGreys(out, GreyOf(table, in), GreyOf(table, in + 3), GreyOf(table, in + 6),
                   GreyOf(table, in + 9));
    }
  }
  for (; x < width; ++x, in += 3, out += 3) PutGrey(out, GreyOf(table, in));
}

// With AVX2 the largest and smallest bytes of a run of pixels are found in
// vectors first, then looked up one by one.
constexpr int64_t kRun = 256;

RX_KERNEL_INLINE void GreyIndices(const uint8_t* __restrict in, uint16_t* __restrict index,
                                  int64_t n) {
  for (int64_t j = 0; j < n; ++j) {
    const uint8_t b = in[3 * j], g = in[3 * j + 1], r = in[3 * j + 2];
    const uint8_t hi = std::max(std::max(b, g), r), lo = std::min(std::min(b, g), r);
    index[j] = static_cast<uint16_t>(hi << 8 | lo);
  }
}

RX_TARGET_AVX2 void WideRow(const uint8_t* table, const uint8_t* in, uint8_t* out,
                                   int64_t width) {
  alignas(32) uint16_t index[kRun];
  for (int64_t x = 0; x < width; x += kRun, in += 3 * kRun, out += 3 * kRun) {
    const int64_t n = std::min(kRun, width - x);
    GreyIndices(in, index, n);
    int64_t j = 0;
    if constexpr (std::endian::native == std::endian::little) {
      for (; j + 4 <= n; j += 4) {
        PutFourGreys(out + 3 * j, table[index[j]], table[index[j + 1]], table[index[j + 2]],
                     table[index[j + 3]]);
      }
    }
    for (; j < n; ++j) PutGrey(out + 3 * j, table[index[j]]);
  }
}

void BaselineStepRow(const DesaturateStep& step, const uint8_t* in, uint8_t* out,
                     int64_t width) {
  ScalarRow(step.grey->data(), in, out, width);
}

void Avx2StepRow(const DesaturateStep& step, const uint8_t* in, uint8_t* out, int64_t width) {
  WideRow(step.grey->data(), in, out, width);
}

}  // namespace

FastRow<DesaturateStep> DesaturateStep::RowAt(simd::Level level) const {
  return level >= simd::Level::kAvx2 ? &Avx2StepRow : &BaselineStepRow;
}

}  // namespace rx::adjust
