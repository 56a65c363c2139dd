/*
 * Builds the two settling loops once for the baseline and once for AVX2 from shared bodies, so
 * both give the same bytes.
 */
#include "dither/fast/fast_diffusion_kernels.h"

namespace rx::dither {

void SettleBilevelBaseline(int16_t* values, uint8_t* out, int32_t x0, int32_t x1) {
  SettleBilevelBody(values, out, x0, x1);
}
// Requires a CPU with AVX2; callers reach it through Avx2Passes, which is chosen together with the
// row pass.
RX_TARGET_AVX2 void SettleBilevelWide(int16_t* values, uint8_t* out, int32_t x0,
                                             int32_t x1) {
  SettleBilevelBody(values, out, x0, x1);
}
void SettleRgb332Baseline(int16_t* red, int16_t* green, int16_t* blue, uint8_t* out, int32_t x0,
                          int32_t x1) {
  SettleRgb332Body(red, green, blue, out, x0, x1);
}
RX_TARGET_AVX2 void SettleRgb332Wide(int16_t* red, int16_t* green, int16_t* blue,
                                            uint8_t* out, int32_t x0, int32_t x1) {
  SettleRgb332Body(red, green, blue, out, x0, x1);
}

}  // namespace rx::dither
