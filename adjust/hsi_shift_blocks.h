// The HSI shifts' rows on eight pixels at a time, built on the HSI kernel's
// blocks: compiled once per level by adjust/hsi_shift_rows.cpp, which names it
// in RX_HSI_MORE_BLOCKS so that kernels/hsi_blocks_per_level.h includes it right
// after kernels/hsi_blocks.h, under the same RX_HSI_TARGET (see there). No
// include guard: it is meant to be included once per level.
#if !defined(RX_HSI_TARGET)
#error "include adjust/hsi_shift_blocks.h through kernels/hsi_blocks_per_level.h"
#endif

// HsiShift::Apply on the hue bytes, for a step that LaneShiftOf has brought to
// -511..511.
RX_HSI_TARGET RX_KERNEL_INLINE I32x8 ShiftedHue(I32x8 h, int32_t step) {
  I32x8 v = h + step;
  v = Select(v < 0, v + 255, v);
  v = Select(v > 255, v - 255, v);
  return v & 0xFF;
}

RX_HSI_TARGET RX_KERNEL_INLINE I32x8 ClampToBytes(I32x8 v) {
  return Min(Max(v, Splat(0)), Splat(255));
}

RX_HSI_TARGET RX_KERNEL_INLINE I32x8 InWindow(const HueWindow& w, I32x8 h) {
  const I32x8 above = h >= w.lo;
  const I32x8 below = h <= w.hi;
  return w.wraps ? (above | below) : (above & below);
}

// The pixels whose B, G and R lie in the box.
RX_HSI_TARGET RX_KERNEL_INLINE I32x8 InBox(const ColorBox& box, const Lanes3& px) {
  const I32x8 r = px.c[0], g = px.c[1], b = px.c[2];
  return (b >= box.blueLo) & (b <= box.blueHi) & (g >= box.greenLo) & (g <= box.greenHi) &
         (r >= box.redLo) & (r <= box.redHi);
}

// A block with no selected pixel: its 24 bytes as they are (`out` may be `in`).
RX_HSI_TARGET RX_KERNEL_INLINE void CopyBlock(const uint8_t* in, uint8_t* out) {
  uint8_t bytes[24];
  std::memcpy(bytes, in, sizeof bytes);
  std::memcpy(out, bytes, sizeof bytes);
}

// Eight BGR pixels with their exact hues: the selected ones shifted through
// HSI, the others copied. Each block is read whole before it is written.
template <bool ByHue, bool Paired>
RX_HSI_TARGET RX_KERNEL_INLINE void ShiftHued(const HsiTable& saturationIntensity,
                                              const HsiTable& endTable, const ShiftRowParams& p,
                                              const Lanes3& px, const Hue8& hue, I32x8 chosen,
                                              const uint8_t* in, uint8_t* out) {
  if constexpr (ByHue) chosen = InWindow(p.window, hue.h);
  if (MaskBits(chosen) == 0) {
    CopyBlock(in, out);
    return;
  }
  const I32x8 h = ShiftedHue(hue.h, p.shift.hueStep);
  I32x8 s, i, ends;
  if constexpr (Paired) {
    const I32x8 entry = LookupUints(p.pairs->entries.data(), hue.pair);
    s = entry & 0xFF;
    i = (entry >> 8) & 0xFF;
    ends = I32x8(U32x8(entry) >> 16);
  } else {
    const I32x8 si = LookupWords(saturationIntensity.data(), hue.pair);
    s = ClampToBytes((si & 0xFF) + p.shift.saturationDelta);
    i = ClampToBytes((si >> 8) + p.shift.intensityDelta);
    ends = LookupWords(endTable.data(), (s << 8) | i);
  }
  const Rgb8 rgb = HsiToRgb8(h, s, i, ends);
  Store3<PixelOrder::kReversed>(Select(chosen, rgb.c[0].byte, px.c[0]),
                                Select(chosen, rgb.c[1].byte, px.c[1]),
                                Select(chosen, rgb.c[2].byte, px.c[2]), out);
  FinishRgb<PixelOrder::kReversed>(MaskBits(Undecided(rgb) & chosen), h, s, i, out);
}

// One block on its own, its undecided hues settled at once (the row's tail).
template <bool ByHue, bool Paired>
RX_HSI_TARGET RX_KERNEL_INLINE void ShiftBlock(const HsiTable& saturationIntensity,
                                               const HsiTable& endTable, const ShiftRowParams& p,
                                               const uint8_t* in, uint8_t* out) {
  const Lanes3 px = Load3<PixelOrder::kReversed>(in);
  I32x8 chosen = Splat(-1);
  if constexpr (!ByHue) {
    // The box before the hue: most blocks of most images lie outside it.
    chosen = InBox(p.box, px);
    if (MaskBits(chosen) == 0) {
      CopyBlock(in, out);
      return;
    }
  }
  ShiftHued<ByHue, Paired>(saturationIntensity, endTable, p, px, HueOf8(px), chosen, in, out);
}

// Hue/saturation goes in runs of up to kRunBlocks blocks, in two passes: the
// hues of the run's blocks first, with the undecided ones settled together
// (handled block by block, each would stall the loop on a mispredicted branch
// and a chain of divisions), then the shifts. Colour replacement often selects
// few pixels and goes block by block, testing the box before anything else.
inline constexpr int64_t kRunBlocks = 32;

template <bool ByHue, bool Paired>
RX_HSI_TARGET void ShiftRow(const ShiftRowParams& p, const uint8_t* in, uint8_t* out,
                            int64_t width) {
  const HsiTable& saturationIntensity = HsiSaturationIntensity();
  const HsiTable& ends = HsiEnds();
  alignas(32) int32_t hues[8 * kRunBlocks];
  alignas(32) int32_t pairs[8 * kRunBlocks];
  int64_t noted[kRunBlocks];
  unsigned undecided[kRunBlocks];
  int64_t x = 0;
  if constexpr (!ByHue) {
    for (; x + 8 <= width; x += 8)
      ShiftBlock<ByHue, Paired>(saturationIntensity, ends, p, in + 3 * x, out + 3 * x);
  }
  while (ByHue && width - x >= 8) {
    const int64_t blocks = std::min<int64_t>(kRunBlocks, (width - x) / 8);
    const uint8_t* run = in + 3 * x;
    size_t count = 0;
    for (int64_t b = 0; b < blocks; ++b) {
      const HueEstimate8 estimate = EstimateHues8(Load3<PixelOrder::kReversed>(run + 24 * b));
      std::memcpy(hues + 8 * b, &estimate.h, sizeof estimate.h);
      std::memcpy(pairs + 8 * b, &estimate.pair, sizeof estimate.pair);
      // Noted unconditionally, kept only when something is undecided.
      noted[count] = b;
      undecided[count] = MaskBits(estimate.undecided);
      count += undecided[count] != 0;
    }
    ExactHueBatch<int32_t> batch;
    for (size_t n = 0; n < count; ++n) {
      for (unsigned redo = undecided[n]; redo != 0; redo &= redo - 1) {
        const int64_t pixel = 8 * noted[n] + __builtin_ctz(redo);
        const uint8_t* bgr = run + 3 * pixel;
        batch.Add(bgr[2], bgr[1], bgr[0], hues + pixel);
      }
    }
    batch.Finish();
    for (int64_t b = 0; b < blocks; ++b) {
      const Lanes3 px = Load3<PixelOrder::kReversed>(run + 24 * b);
      Hue8 hue;
      std::memcpy(&hue.h, hues + 8 * b, sizeof hue.h);
      std::memcpy(&hue.pair, pairs + 8 * b, sizeof hue.pair);
      ShiftHued<ByHue, Paired>(saturationIntensity, ends, p, px, hue, Splat(-1), run + 24 * b,
                               out + 3 * x + 24 * b);
    }
    x += 8 * blocks;
  }
  const auto rest = static_cast<size_t>(width - x);
  if (rest == 0) return;
  uint8_t tailIn[24] = {};
  uint8_t tailOut[24];
  std::memcpy(tailIn, in + 3 * x, 3 * rest);
  ShiftBlock<ByHue, Paired>(saturationIntensity, ends, p, tailIn, tailOut);
  std::memcpy(out + 3 * x, tailOut, 3 * rest);
}

RX_HSI_TARGET void HueSaturationRow(const HueSaturationStep& step, const uint8_t* in, uint8_t* out,
                                    int64_t width) {
  const ShiftRowParams p = ParamsOf(step);
  if (p.pairs != nullptr) {
    ShiftRow<true, true>(p, in, out, width);
  } else {
    ShiftRow<true, false>(p, in, out, width);
  }
}

RX_HSI_TARGET void ReplaceColorRow(const ReplaceColorStep& step, const uint8_t* in, uint8_t* out,
                                   int64_t width) {
  const ShiftRowParams p = ParamsOf(step);
  if (p.pairs != nullptr) {
    ShiftRow<false, true>(p, in, out, width);
  } else {
    ShiftRow<false, false>(p, in, out, width);
  }
}
