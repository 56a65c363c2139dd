// The HSI shifts' rows on eight pixels at a time, built on the HSI kernel's
// blocks: included once per level by adjust/hsi_shift_rows.cpp, right after
// kernels/hsi_blocks.h and under the same RX_HSI_TARGET (see there). No include
// guard: it is meant to be included once per level.
#if !defined(RX_HSI_TARGET)
#error "include kernels/hsi_blocks.h first, with RX_HSI_TARGET defined"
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

// Eight BGR pixels: the selected ones shifted through HSI, the others copied.
// Each block is read whole before it is written.
template <bool ByHue, bool Paired>
RX_HSI_TARGET RX_KERNEL_INLINE void ShiftBlock(const HsiTable& saturationIntensity,
                                               const HsiTable& endTable, const ShiftRowParams& p,
                                               const uint8_t* in, uint8_t* out) {
  const Lanes3 px = Load3<PixelOrder::kReversed>(in);
  I32x8 chosen{};
  if constexpr (!ByHue) {
    chosen = InBox(p.box, px);
    if (MaskBits(chosen) == 0) {
      CopyBlock(in, out);
      return;
    }
  }
  const Hue8 hue = HueOf8(px);
  if constexpr (ByHue) {
    chosen = InWindow(p.window, hue.h);
    if (MaskBits(chosen) == 0) {
      CopyBlock(in, out);
      return;
    }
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

template <bool ByHue, bool Paired>
RX_HSI_TARGET void ShiftRow(const ShiftRowParams& p, const uint8_t* in, uint8_t* out,
                            int64_t width) {
  const HsiTable& saturationIntensity = HsiSaturationIntensity();
  const HsiTable& ends = HsiEnds();
  int64_t x = 0;
  for (; x + 8 <= width; x += 8)
    ShiftBlock<ByHue, Paired>(saturationIntensity, ends, p, in + 3 * x, out + 3 * x);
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
