// The fast span kernels by family, each defined in its own file; the lookups
// return null for a pair the family does not cover. Only to be called on a
// processor with simd::Avx2Active().
#pragma once

#include <cstdint>

#include "kernels/pixel_spans.h"

namespace rx::kernels {

// RGB to and from YUV, YIQ and XYZ: sums of products of the bytes.
SpanFn MatrixSpan(uint32_t fromId, uint32_t toId, PixelOrder order);
// The same with sixteen pixels at a time in 512-bit registers, for a processor at
// simd::Level::kAvx512.
SpanFn MatrixSpanAvx512(uint32_t fromId, uint32_t toId, PixelOrder order);
// RGB to and from CMY and CMYK: byte arithmetic only.
SpanFn InkSpan(uint32_t fromId, uint32_t toId, PixelOrder order);
// RGB to and from HSV (RGB and HSI: kernels/hsi_kernel.h).
SpanFn HueSpan(uint32_t fromId, uint32_t toId, PixelOrder order);
// The same with sixteen pixels at a time, for a processor at simd::Level::kAvx512.
SpanFn HueSpanAvx512(uint32_t fromId, uint32_t toId, PixelOrder order);
// RGB to and from LAB.
SpanFn LabSpan(uint32_t fromId, uint32_t toId, PixelOrder order);
// RGB to and from CMYK with black generation and under-colour removal (id 10).
SpanFn UcrSpan(uint32_t fromId, uint32_t toId, PixelOrder order);

}  // namespace rx::kernels
