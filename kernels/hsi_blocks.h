// The HSI kernel's eight-pixel blocks (see kernels/hsi_kernel.h), written once in
// the compiler's generic vectors and compiled once per level: a source includes
// it through kernels/hsi_blocks_per_level.h, which compiles it inside a
// namespace of its own for each level and sets
//   RX_HSI_TARGET  the level's target attribute (empty for the baseline), and
//   RX_HSI_AVX2    1 for the AVX2 build, whose moves between packed pixels and
//                  lanes and whose table lookups are those of kernels/wide_lanes.h.
// Every function here carries the level's target, so that what they inline is
// compiled for it. Lanes pass by value only between functions of the including
// source (all of them in an anonymous namespace), so those sources are built
// without GCC's note that 256-bit vector arguments change the calling
// convention without AVX (-Wno-psabi). No include guard: it is meant to be
// included once per level.
#if !defined(RX_HSI_TARGET) || !defined(RX_HSI_AVX2)
#error "include kernels/hsi_blocks.h through kernels/hsi_blocks_per_level.h"
#endif

using I32x8 = int32_t __attribute__((vector_size(32)));
using U32x8 = uint32_t __attribute__((vector_size(32)));
using F32x8 = float __attribute__((vector_size(32)));

RX_HSI_TARGET RX_KERNEL_INLINE I32x8 Splat(int32_t v) { return I32x8{v, v, v, v, v, v, v, v}; }
RX_HSI_TARGET RX_KERNEL_INLINE F32x8 ToFloat(I32x8 v) { return __builtin_convertvector(v, F32x8); }
// Truncation toward zero, as the estimates are made.
RX_HSI_TARGET RX_KERNEL_INLINE I32x8 Truncate(F32x8 v) { return __builtin_convertvector(v, I32x8); }
// Selections by a mask of whole lanes (all ones or zero), as one blend, and
// the lanes of `b` outside mask `a`: written out for AVX2, where the generic
// forms leave the compiler testing the masks again.
#if RX_HSI_AVX2
RX_HSI_TARGET RX_KERNEL_INLINE I32x8 AndNot(I32x8 a, I32x8 b) {
  return I32x8(_mm256_andnot_si256(__m256i(a), __m256i(b)));
}
RX_HSI_TARGET RX_KERNEL_INLINE I32x8 Select(I32x8 mask, I32x8 ifSet, I32x8 ifClear) {
  return I32x8(_mm256_blendv_epi8(__m256i(ifClear), __m256i(ifSet), __m256i(mask)));
}
RX_HSI_TARGET RX_KERNEL_INLINE F32x8 SelectF(I32x8 mask, F32x8 ifSet, F32x8 ifClear) {
  return _mm256_blendv_ps(ifClear, ifSet, _mm256_castsi256_ps(__m256i(mask)));
}
#else
RX_HSI_TARGET RX_KERNEL_INLINE I32x8 AndNot(I32x8 a, I32x8 b) { return ~a & b; }
RX_HSI_TARGET RX_KERNEL_INLINE I32x8 Select(I32x8 mask, I32x8 ifSet, I32x8 ifClear) {
  return (mask & ifSet) | (~mask & ifClear);
}
RX_HSI_TARGET RX_KERNEL_INLINE F32x8 SelectF(I32x8 mask, F32x8 ifSet, F32x8 ifClear) {
  return F32x8((mask & I32x8(ifSet)) | (~mask & I32x8(ifClear)));
}
#endif
RX_HSI_TARGET RX_KERNEL_INLINE I32x8 Max(I32x8 a, I32x8 b) { return a > b ? a : b; }
RX_HSI_TARGET RX_KERNEL_INLINE I32x8 Min(I32x8 a, I32x8 b) { return a < b ? a : b; }

// Three components per lane, in model order.
struct Lanes3 {
  I32x8 c[3];
};

// A byte per lane, and all ones where the estimate did not decide it.
struct Byte8 {
  I32x8 byte;
  I32x8 undecided;
};

#if RX_HSI_AVX2

template <PixelOrder Order>
RX_HSI_TARGET RX_KERNEL_INLINE Lanes3 Load3(const uint8_t* src) {
  const wide::Pixels8 px = wide::Load3<Order>(src);
  return {{I32x8(px.c[0]), I32x8(px.c[1]), I32x8(px.c[2])}};
}

// Stores the low bytes of three lanes as eight pixels of the layout `Order`.
template <PixelOrder Order>
RX_HSI_TARGET RX_KERNEL_INLINE void Store3(I32x8 a, I32x8 b, I32x8 c, uint8_t* dst) {
  const wide::Bytes8 out[3] = {wide::Decided(__m256i(a)), wide::Decided(__m256i(b)),
                               wide::Decided(__m256i(c))};
  wide::Store3<Order>(out, dst);
}

// One bit per lane whose mask is set.
RX_HSI_TARGET RX_KERNEL_INLINE unsigned MaskBits(I32x8 mask) {
  return static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(__m256i(mask))));
}

RX_HSI_TARGET RX_KERNEL_INLINE I32x8 LookupWords(const uint16_t* table, I32x8 index) {
  return I32x8(wide::LookupWords(table, __m256i(index)));
}
RX_HSI_TARGET RX_KERNEL_INLINE I32x8 LookupInts(const int32_t* table, I32x8 index) {
  return I32x8(wide::LookupInts(table, __m256i(index)));
}
RX_HSI_TARGET RX_KERNEL_INLINE I32x8 LookupUints(const uint32_t* table, I32x8 index) {
  return I32x8(wide::LookupInts(reinterpret_cast<const int32_t*>(table), __m256i(index)));
}
RX_HSI_TARGET RX_KERNEL_INLINE F32x8 LookupFloats(const float* table, I32x8 index) {
  return F32x8(wide::LookupFloats(table, __m256i(index)));
}

#else

template <PixelOrder Order>
RX_HSI_TARGET RX_KERNEL_INLINE Lanes3 Load3(const uint8_t* src) {
  Lanes3 px;
  for (int k = 0; k < 3; ++k) {
    const uint8_t* p = src + (Order == PixelOrder::kModel ? k : 2 - k);
    px.c[k] = I32x8{p[0], p[3], p[6], p[9], p[12], p[15], p[18], p[21]};
  }
  return px;
}

template <PixelOrder Order>
RX_HSI_TARGET RX_KERNEL_INLINE void Store3(I32x8 a, I32x8 b, I32x8 c, uint8_t* dst) {
  const I32x8 lanes[3] = {a, b, c};
  for (int k = 0; k < 3; ++k) {
    uint8_t* p = dst + (Order == PixelOrder::kModel ? k : 2 - k);
    for (int j = 0; j < 8; ++j) p[3 * j] = static_cast<uint8_t>(lanes[k][j]);
  }
}

RX_HSI_TARGET RX_KERNEL_INLINE unsigned MaskBits(I32x8 mask) {
  unsigned bits = 0;
  for (int j = 0; j < 8; ++j) bits |= static_cast<unsigned>(mask[j] & 1) << j;
  return bits;
}

template <class Entry>
RX_HSI_TARGET RX_KERNEL_INLINE I32x8 LookupLanes(const Entry* table, I32x8 index) {
  I32x8 out;
  for (int j = 0; j < 8; ++j) out[j] = static_cast<int32_t>(table[static_cast<uint32_t>(index[j])]);
  return out;
}
RX_HSI_TARGET RX_KERNEL_INLINE I32x8 LookupWords(const uint16_t* table, I32x8 index) {
  return LookupLanes(table, index);
}
RX_HSI_TARGET RX_KERNEL_INLINE I32x8 LookupInts(const int32_t* table, I32x8 index) {
  return LookupLanes(table, index);
}
RX_HSI_TARGET RX_KERNEL_INLINE I32x8 LookupUints(const uint32_t* table, I32x8 index) {
  return LookupLanes(table, index);
}
RX_HSI_TARGET RX_KERNEL_INLINE F32x8 LookupFloats(const float* table, I32x8 index) {
  F32x8 out;
  for (int j = 0; j < 8; ++j) out[j] = table[static_cast<uint32_t>(index[j])];
  return out;
}

#endif

// Bounds, in units of 2^-16 of a byte step. The estimates' errors stay below 10
// units (HSI to RGB, the largest: a weight of at most 2 rounded a handful of
// times, times at most 127 × 2^16); from RGB any value that is not an exact
// integer lies at least 128 units from one.
inline constexpr int32_t kHueBound = 32;
inline constexpr int32_t kToRgbBound = 32;

// The byte of an estimate in units, truncated: f = 2^16 k + r gives byte k,
// decided when r lies at least `bound` units from both ends of its step (see
// kernels/wide_lanes.h).
RX_HSI_TARGET RX_KERNEL_INLINE Byte8 FromUnits(F32x8 units, int32_t bound) {
#if RX_HSI_AVX2
  const wide::Bytes8 v = wide::FromUnits(__m256(units), bound);
  return {I32x8(v.byte), I32x8(v.undecided)};
#else
  const I32x8 f = Truncate(units);
  const I32x8 r = (f + bound) & 0xFFFF;
  return {f >> 16, Splat(2 * bound) > r};
#endif
}

// ---- RGB to HSI -------------------------------------------------------------------

// The exact hue bytes of pixels that are not a grey, four at a time: RGBtoHSI's
// operations on its doubles, in the same order, lane by lane. Each pixel is
// added with where its byte goes; Finish settles a last short batch, whose
// spare lanes repeat its last pixel.
using F64x4 = double __attribute__((vector_size(32)));
using I32x4 = int32_t __attribute__((vector_size(16)));

RX_HSI_TARGET RX_KERNEL_INLINE I32x4 ExactHues4(const double (&decoded)[3][4]) {
  F64x4 r, g, b;
  std::memcpy(&r, decoded[0], sizeof r);
  std::memcpy(&g, decoded[1], sizeof g);
  std::memcpy(&b, decoded[2], sizeof b);
  // Max3 and Min3: the first operand kept unless a later one is larger (smaller).
  F64x4 max = r, min = r;
  max = g > max ? g : max;
  max = b > max ? b : max;
  min = g < min ? g : min;
  min = b < min ? b : min;
  const F64x4 d = max - min;
  const auto red = (max == r) & (r != g);
  const auto green = ~red & (max == g) & (g != b);
  // HueDegrees: the case's difference over d, the sextant's offset, × 60, and
  // + 360 when negative.
  const F64x4 q = (red ? g - b : (green ? b - r : r - g)) / d;
  const F64x4 zero = F64x4{} + 0.0;
  const F64x4 sextant = red ? q : q + (green ? zero + 2.0 : zero + 4.0);
  F64x4 h = 60.0 * sextant;
  h = h < 0.0 ? h + 360.0 : h;
  // EncodeComponent with the hue's (360, 0), limited to 0..255 as
  // ClampTruncateByte limits it, truncated.
  const F64x4 v = (h - 0.0) * 255.0 / 360.0;
  const F64x4 clamped = v > 0.0 ? (v < 255.0 ? v : zero + 255.0) : zero;
  return __builtin_convertvector(clamped, I32x4);
}

template <class Byte>
struct ExactHueBatch {
  alignas(32) double decoded[3][4];
  Byte* target[4];
  size_t count = 0;

  RX_HSI_TARGET RX_KERNEL_INLINE void Add(uint8_t r, uint8_t g, uint8_t b, Byte* hue) {
    const color::DecodeTable& unit = color::DecodeTableOf(color::Model::kRGB, 0);
    decoded[0][count] = unit[r];
    decoded[1][count] = unit[g];
    decoded[2][count] = unit[b];
    target[count] = hue;
    if (++count == 4) Settle();
  }

  RX_HSI_TARGET RX_KERNEL_INLINE void Finish() {
    if (count == 0) return;
    for (size_t k = count; k < 4; ++k)
      for (int c = 0; c < 3; ++c) decoded[c][k] = decoded[c][count - 1];
    Settle();
  }

  RX_HSI_TARGET RX_KERNEL_INLINE void Settle() {
    const I32x4 hue = ExactHues4(decoded);
    for (size_t k = 0; k < count; ++k) *target[k] = static_cast<Byte>(hue[k]);
    count = 0;
  }
};

// The hue bytes of eight pixels, the index of their (Max, Min) pair (Max << 8 |
// Min), and the lanes the estimate leaves undecided: the whole hue quotients
// (never a grey), whose byte ExactHues4 gives.
struct HueEstimate8 {
  I32x8 h, pair, undecided;
};

RX_HSI_TARGET RX_KERNEL_INLINE HueEstimate8 EstimateHues8(const Lanes3& px) {
  const I32x8 r = px.c[0], g = px.c[1], b = px.c[2];
  const I32x8 max = Max(Max(r, g), b);
  const I32x8 min = Min(Min(r, g), b);
  const I32x8 d = max - min;
  // The cases of the double conversion: R when it is the max and differs from
  // G, else G when it is the max and differs from B, else B.
  const I32x8 red = AndNot(r == g, r == max);
  const I32x8 green = AndNot(red, AndNot(g == b, g == max));
  const I32x8 num = Select(red, g - b, Select(green, b - r, r - g));
  // Base in byte steps: 0 (255 when the red case's hue is negative), 85, 170.
  const I32x8 negative = red & (num < 0);
  const I32x8 base = Select(red, negative & 255, Select(green, Splat(85), Splat(170)));
  const F32x8 q = ToFloat(num) / ToFloat(Max(d, Splat(1)));
  const F32x8 units = q * (42.5f * 65536.0f) + ToFloat(base) * 65536.0f;
  const Byte8 hue = FromUnits(units, kHueBound);
  // A grey has hue 0. Two equal bytes other than the max make the quotient an
  // exact 0, so the hue is the base exactly.
  const I32x8 grey = d == 0;
  const I32x8 onBase = num == 0;
  return {AndNot(grey, Select(onBase, base, hue.byte)), (max << 8) | min,
          AndNot(grey | onBase, hue.undecided)};
}

struct Hue8 {
  I32x8 h, pair;
};

// The hue bytes of the lanes of `redo` in `h`, from the pixels' lanes. Out of
// line, as the other slow paths: inlined, they would crowd the block loops'
// registers.
[[gnu::noinline]] RX_HSI_TARGET I32x8 SettleHues(unsigned redo, I32x8 r, I32x8 g, I32x8 b,
                                                 I32x8 h) {
  alignas(32) int32_t hue[8];
  std::memcpy(hue, &h, sizeof hue);
  ExactHueBatch<int32_t> batch;
  for (; redo != 0; redo &= redo - 1) {
    const int k = __builtin_ctz(redo);
    batch.Add(static_cast<uint8_t>(r[k]), static_cast<uint8_t>(g[k]), static_cast<uint8_t>(b[k]),
              &hue[k]);
  }
  batch.Finish();
  std::memcpy(&h, hue, sizeof hue);
  return h;
}

// The hue bytes of eight pixels, exact in every lane, and their pair indices.
RX_HSI_TARGET RX_KERNEL_INLINE Hue8 HueOf8(const Lanes3& px) {
  const HueEstimate8 estimate = EstimateHues8(px);
  Hue8 out{estimate.h, estimate.pair};
  const unsigned redo = MaskBits(estimate.undecided);
  if (redo != 0) [[unlikely]]
    out.h = SettleHues(redo, px.c[0], px.c[1], px.c[2], out.h);
  return out;
}

// ---- HSI to RGB -------------------------------------------------------------------

struct Rgb8 {
  Byte8 c[3];
};

// The output `c` of roles: role 0, 1 or the estimate.
RX_HSI_TARGET RX_KERNEL_INLINE Byte8 ByRole(I32x8 roles, int c, I32x8 role0, I32x8 role1,
                                            const Byte8& estimate) {
  const I32x8 role = (roles >> (2 * c)) & 3;
  const I32x8 is0 = role == 0;
  const I32x8 is1 = role == 1;
  return {Select(is0, role0, Select(is1, role1, estimate.byte)), ~(is0 | is1) & estimate.undecided};
}

// The roles and the estimated output's ramp of eight hue bytes.
struct HueRoles8 {
  I32x8 roles;
  F32x8 ramp;
};

RX_HSI_TARGET RX_KERNEL_INLINE HueRoles8 HueRolesOf8(I32x8 h) {
  return {LookupInts(kHsiHueRoles.roles, h), LookupFloats(kHsiHueRoles.weight, h)};
}

// R, G and B of eight pixels, given the kernel's `ends` of their S and I (the
// table's 16-bit entries, or the same values); undecided lanes are left to
// FinishRgb or RecomputeStoredRgb.
RX_HSI_TARGET RX_KERNEL_INLINE Rgb8 HsiToRgb8(const HueRoles8& hue, I32x8 s, I32x8 i, I32x8 ends) {
  const I32x8 roles = hue.roles;
  const F32x8 ramp = hue.ramp;
  const I32x8 end0 = ends & 0xFF;
  const I32x8 end1 = ends >> 8;
  // w = 2S × ramp + (1 − S); I w below I = 0.5 (bytes up to 127), else
  // (1 − I) w + 2I − 1; in units.
  const F32x8 sat = ToFloat(s) * (1.0f / 255.0f);
  const F32x8 w = (sat + sat) * ramp + (1.0f - sat);
  const F32x8 iUnits = ToFloat(i) * 65536.0f;
  const F32x8 below = iUnits * w;
  const F32x8 rest = (255.0f * 65536.0f) - iUnits;
  const F32x8 above = rest * w + (iUnits - rest);
  Byte8 third = FromUnits(SelectF(i < 128, below, above), kToRgbBound);
  // With S = 0, or I at 0 or 255, the result does not depend on the ramp.
  const I32x8 flat = (s == 0) | (i == 0) | (i == 255);
  third.byte = Select(flat, end1, third.byte);
  third.undecided = ~flat & third.undecided;
  return {{ByRole(roles, 0, end0, end1, third), ByRole(roles, 1, end0, end1, third),
           ByRole(roles, 2, end0, end1, third)}};
}

RX_HSI_TARGET RX_KERNEL_INLINE Rgb8 HsiToRgb8(I32x8 h, I32x8 s, I32x8 i, I32x8 ends) {
  return HsiToRgb8(HueRolesOf8(h), s, i, ends);
}

RX_HSI_TARGET RX_KERNEL_INLINE I32x8 Undecided(const Rgb8& rgb) {
  return rgb.c[0].undecided | rgb.c[1].undecided | rgb.c[2].undecided;
}

// The lanes of `redo` (bits) of a stored block: R, G, B from HSItoRGB itself.
template <PixelOrder Order>
[[gnu::noinline]] RX_HSI_TARGET void RecomputeRgb(unsigned redo, I32x8 h, I32x8 s, I32x8 i,
                                                  uint8_t* dst) {
  for (; redo != 0; redo &= redo - 1) {
    const int k = __builtin_ctz(redo);
    const uint8_t hsi[3] = {static_cast<uint8_t>(h[k]), static_cast<uint8_t>(s[k]),
                            static_cast<uint8_t>(i[k])};
    uint8_t rgb[3];
    color::HSItoRGB(rgb, hsi);
    uint8_t* p = dst + 3 * k;
    for (int c = 0; c < 3; ++c) p[Order == PixelOrder::kModel ? c : 2 - c] = rgb[c];
  }
}

// The same for a block whose HSI source is still in memory at `src`: read again
// there, the block's lanes need not outlive the block.
template <PixelOrder Order>
[[gnu::noinline]] RX_HSI_TARGET void RecomputeStoredRgb(unsigned redo, const uint8_t* src,
                                                        uint8_t* dst) {
  constexpr int kH = Order == PixelOrder::kModel ? 0 : 2, kI = 2 - kH;
  for (; redo != 0; redo &= redo - 1) {
    const int k = __builtin_ctz(redo);
    const uint8_t* q = src + 3 * k;
    const uint8_t hsi[3] = {q[kH], q[1], q[kI]};
    uint8_t rgb[3];
    color::HSItoRGB(rgb, hsi);
    uint8_t* p = dst + 3 * k;
    for (int c = 0; c < 3; ++c) p[Order == PixelOrder::kModel ? c : 2 - c] = rgb[c];
  }
}

template <PixelOrder Order>
RX_HSI_TARGET RX_KERNEL_INLINE void FinishRgb(unsigned redo, I32x8 h, I32x8 s, I32x8 i,
                                              uint8_t* dst) {
  if (redo != 0) [[unlikely]]
    RecomputeRgb<Order>(redo, h, s, i, dst);
}

// ---- The runs ---------------------------------------------------------------------

// The blocks of an RGB to HSI run into a separate target whose hues the
// estimate left undecided, by their first pixel, and given their hue bytes from
// the source four at a time after the blocks: handled at once, each would stall
// the block loop on a mispredicted branch and a chain of divisions.
struct PendingHues {
  static constexpr size_t kCapacity = 64;
  size_t block[kCapacity];
  unsigned undecided[kCapacity];

  template <PixelOrder Order>
  [[gnu::noinline]] RX_HSI_TARGET void Flush(const uint8_t* src, uint8_t* dst, size_t count) const {
    constexpr size_t kR = Order == PixelOrder::kModel ? 0 : 2, kB = 2 - kR;
    ExactHueBatch<uint8_t> batch;
    for (size_t k = 0; k < count; ++k) {
      for (unsigned redo = undecided[k]; redo != 0; redo &= redo - 1) {
        const size_t at = 3 * (block[k] + static_cast<size_t>(__builtin_ctz(redo)));
        batch.Add(src[at + kR], src[at + 1], src[at + kB], dst + at + kR);
      }
    }
    batch.Finish();
  }
};

// Eight pixels from `src` to `dst`, each block read whole before it is written:
// with the exact hue in every lane (the target may be the source), or with the
// undecided ones left (returned) for PendingHues.
template <PixelOrder Order, bool Settle>
RX_HSI_TARGET RX_KERNEL_INLINE unsigned RgbToHsiBlock(const HsiTable& saturationIntensity,
                                                      const uint8_t* src, uint8_t* dst) {
  const Lanes3 px = Load3<Order>(src);
  I32x8 h, pair;
  unsigned undecided = 0;
  if constexpr (Settle) {
    const Hue8 hue = HueOf8(px);
    h = hue.h;
    pair = hue.pair;
  } else {
    const HueEstimate8 estimate = EstimateHues8(px);
    h = estimate.h;
    pair = estimate.pair;
    undecided = MaskBits(estimate.undecided);
  }
  const I32x8 si = LookupWords(saturationIntensity.data(), pair);
  Store3<Order>(h, si & 0xFF, si >> 8, dst);
  return undecided;
}

// Eight HSI pixels from `src` to RGB at `dst`, which must be other memory: the
// undecided pixels are read again from `src` after the block is stored.
template <PixelOrder Order>
RX_HSI_TARGET RX_KERNEL_INLINE void HsiToRgbBlock(const HsiTable& ends, const uint8_t* src,
                                                  uint8_t* dst) {
  const Lanes3 px = Load3<Order>(src);
  const I32x8 h = px.c[0], s = px.c[1], i = px.c[2];
  // The hue lookups first and the undecided pixels read again from `src`: with
  // the lanes handed to the out-of-line call instead, they stayed live (spilled)
  // through every block and the loop's constants were made anew each time,
  // about 6 % of the block loop.
  const HueRoles8 hue = HueRolesOf8(h);
  const Rgb8 rgb = HsiToRgb8(hue, s, i, LookupWords(ends.data(), (s << 8) | i));
  Store3<Order>(rgb.c[0].byte, rgb.c[1].byte, rgb.c[2].byte, dst);
  const unsigned redo = MaskBits(Undecided(rgb));
  if (redo != 0) [[unlikely]]
    RecomputeStoredRgb<Order>(redo, src, dst);
}

// A run in blocks of eight, RGB to HSI or back; the last few pixels go through
// a block of their own.
template <bool ToHsi, PixelOrder Order>
RX_HSI_TARGET void HsiSpan(const uint8_t* src, uint8_t* dst, size_t pixels) {
  // Only the table of the direction is made.
  const HsiTable& t = ToHsi ? HsiSaturationIntensity() : HsiEnds();
  size_t p = 0;
  if constexpr (ToHsi) {
    if (src != dst) {
      // The noted count stays in a register; the notes themselves are stored
      // unconditionally and kept only when something is undecided.
      PendingHues pending;
      size_t noted = 0;
      for (; p + 8 <= pixels; p += 8) {
        const unsigned undecided = RgbToHsiBlock<Order, false>(t, src + 3 * p, dst + 3 * p);
        pending.block[noted] = p;
        pending.undecided[noted] = undecided;
        noted += undecided != 0;
        if (noted == PendingHues::kCapacity) {
          pending.Flush<Order>(src, dst, noted);
          noted = 0;
        }
      }
      pending.Flush<Order>(src, dst, noted);
    } else {
      for (; p + 8 <= pixels; p += 8) RgbToHsiBlock<Order, true>(t, src + 3 * p, dst + 3 * p);
    }
  } else if (src != dst) {
    for (; p + 8 <= pixels; p += 8) HsiToRgbBlock<Order>(t, src + 3 * p, dst + 3 * p);
  } else {
    // In place each block's source is set aside first, for its undecided pixels.
    uint8_t block[24];
    for (; p + 8 <= pixels; p += 8) {
      std::memcpy(block, src + 3 * p, sizeof block);
      HsiToRgbBlock<Order>(t, block, dst + 3 * p);
    }
  }
  const size_t rest = pixels - p;
  if (rest == 0) return;
  uint8_t in[24] = {};
  uint8_t out[24];
  std::memcpy(in, src + 3 * p, 3 * rest);
  if constexpr (ToHsi) {
    RgbToHsiBlock<Order, true>(t, in, out);
  } else {
    HsiToRgbBlock<Order>(t, in, out);
  }
  std::memcpy(dst + 3 * p, out, 3 * rest);
}
