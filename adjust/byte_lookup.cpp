/*
 * Replaces bytes by their table entries, with one table for a whole run or with three tables
 * taking turns along B, G, R pixels. On x86 the tables are loaded into registers once per call,
 * full vectors go through plain loads and stores, and the remainder through masked ones that leave
 * memory past the end untouched. Elsewhere scalar loops give the same bytes.
 */
#include "adjust/byte_lookup.h"

#include "simd/dispatch.h"

#if RX_SIMD_X86
#include <immintrin.h>
#endif

namespace rx::adjust {

#if RX_SIMD_X86

// GCC 12's AVX-512 intrinsics start their results from a deliberately
// uninitialised register, which -Wmaybe-uninitialized reports once inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace {

struct Table {
  __m512i q0, q1, q2, q3;  // entries 0–63, 64–127, 128–191, 192–255
};

RX_TARGET_AVX512VBMI RX_KERNEL_INLINE Table LoadTable(const uint8_t* t) {
  return Table{_mm512_loadu_si512(t), _mm512_loadu_si512(t + 64), _mm512_loadu_si512(t + 128),
               _mm512_loadu_si512(t + 192)};
}

RX_TARGET_AVX512VBMI RX_KERNEL_INLINE __m512i Look(const Table& t, __m512i v) {
  // Bit 6 of each index picks the register of a pair and the low six bits the byte in it. For v =
  // 200 the low seven bits are 72, so `high` takes q3[8], entry 200, while `low` takes entry 72,
  // which the blend drops because the top bit is set.
  const __m512i low = _mm512_permutex2var_epi8(t.q0, v, t.q1);
  const __m512i high = _mm512_permutex2var_epi8(t.q2, v, t.q3);
  return _mm512_mask_blend_epi8(_mm512_movepi8_mask(v), low, high);
}

// The first n (< 64) bytes.
RX_TARGET_AVX512VBMI RX_KERNEL_INLINE __mmask64 FirstBytes(int64_t n) {
  // Shifting a 64-bit mask by 64 or more is undefined, so a full vector needs its own case;
  // LookupBgrVbmi does pass counts above 64.
  return n >= 64 ? ~__mmask64{0} : (__mmask64{1} << n) - 1;
}

// Which bytes of a vector hold green and which red, by the vector's phase: a
// vector starting at byte 64k of a row starts with channel k mod 3 (64 ≡ 1 mod 3).
struct PhaseMasks {
  __mmask64 green, red;
};

constexpr PhaseMasks MasksOfPhase(int phase) {
  PhaseMasks m{0, 0};
  for (int j = 0; j < 64; ++j) {
    // In phase 1, byte 0 is green, byte 1 red and byte 2 blue; blue gets no mask because it is
    // what remains where neither bit is set.
    const int channel = (phase + j) % 3;
    if (channel == 1) m.green |= __mmask64{1} << j;
    if (channel == 2) m.red |= __mmask64{1} << j;
  }
  return m;
}

constexpr PhaseMasks kPhases[3] = {MasksOfPhase(0), MasksOfPhase(1), MasksOfPhase(2)};

RX_TARGET_AVX512VBMI RX_KERNEL_INLINE __m512i LookBgr(const Table& b, const Table& g,
                                                      const Table& r, const PhaseMasks& m,
                                                      __m512i v) {
  // Every byte goes through all three tables, and the masks then keep the result that belongs to
  // its channel.
  const __m512i blue = Look(b, v);
  const __m512i withGreen = _mm512_mask_blend_epi8(m.green, blue, Look(g, v));
  return _mm512_mask_blend_epi8(m.red, withGreen, Look(r, v));
}

}  // namespace

RX_TARGET_AVX512VBMI void LookupBytesVbmi(const uint8_t* table, const uint8_t* in, uint8_t* out,
                                          int64_t count) {
  const Table t = LoadTable(table);
  int64_t i = 0;
  for (; i + 64 <= count; i += 64)
    _mm512_storeu_si512(out + i, Look(t, _mm512_loadu_si512(in + i)));
  if (i < count) {
    const __mmask64 tail = FirstBytes(count - i);
    _mm512_mask_storeu_epi8(out + i, tail, Look(t, _mm512_maskz_loadu_epi8(tail, in + i)));
  }
}

RX_TARGET_AVX512VBMI void LookupBgrVbmi(const uint8_t* blue, const uint8_t* green,
                                        const uint8_t* red, const uint8_t* in, uint8_t* out,
                                        int64_t pixels) {
  const Table b = LoadTable(blue), g = LoadTable(green), r = LoadTable(red);
  const int64_t count = 3 * pixels;
  int64_t i = 0;
  // 192 bytes are 64 whole pixels, so each group starts on a blue byte and the phases repeat
  // unchanged.
  for (; i + 192 <= count; i += 192) {
    const __m512i v0 = _mm512_loadu_si512(in + i);
    const __m512i v1 = _mm512_loadu_si512(in + i + 64);
    const __m512i v2 = _mm512_loadu_si512(in + i + 128);
    _mm512_storeu_si512(out + i, LookBgr(b, g, r, kPhases[0], v0));
    _mm512_storeu_si512(out + i + 64, LookBgr(b, g, r, kPhases[1], v1));
    _mm512_storeu_si512(out + i + 128, LookBgr(b, g, r, kPhases[2], v2));
  }
  // At most 191 bytes are left, so phase stays within 0..2. With 50 pixels, 150 bytes remain and
  // the rounds handle 64, 64 and 22 of them.
  for (int phase = 0; i < count; i += 64, ++phase) {
    const __mmask64 part = FirstBytes(count - i);
    const __m512i v = _mm512_maskz_loadu_epi8(part, in + i);
    _mm512_mask_storeu_epi8(out + i, part, LookBgr(b, g, r, kPhases[phase], v));
  }
}

#pragma GCC diagnostic pop

#else

// Never chosen without x86 (simd::VbmiAt is false there); kept correct anyway.
void LookupBytesVbmi(const uint8_t* table, const uint8_t* in, uint8_t* out, int64_t count) {
  for (int64_t i = 0; i < count; ++i) out[i] = table[in[i]];
}

void LookupBgrVbmi(const uint8_t* blue, const uint8_t* green, const uint8_t* red,
                   const uint8_t* in, uint8_t* out, int64_t pixels) {
  for (int64_t p = 0; p < pixels; ++p, in += 3, out += 3) {
    const uint8_t b = blue[in[0]], g = green[in[1]], r = red[in[2]];
    out[0] = b;
    out[1] = g;
    out[2] = r;
  }
}

#endif

}  // namespace rx::adjust
