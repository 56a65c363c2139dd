// The fast rows of GammaCorrection: four pixels (12 bytes, three 32-bit words) at
// a time, each word's bytes looked up and packed again, so that one load and one
// store serve four bytes; with pair tables, two bytes per lookup. With AVX-512
// VBMI the three byte tables sit in registers and 64 bytes are looked up at once.
#include <bit>
#include <cstring>
#include <new>

#include "adjust/byte_lookup.h"
#include "adjust/gamma_correction.h"

namespace rx::adjust {

namespace {

// The tables cost about as much as a million pixels gain.
constexpr int64_t kPairTablesMinimumPixels = int64_t{1} << 20;

uint32_t Pack(const ByteTable& t0, const ByteTable& t1, const ByteTable& t2, const ByteTable& t3,
              uint32_t word) {
  return uint32_t{t0[word & 0xFF]} | uint32_t{t1[(word >> 8) & 0xFF]} << 8 |
         uint32_t{t2[(word >> 16) & 0xFF]} << 16 | uint32_t{t3[word >> 24]} << 24;
}

uint32_t PackPairs(const std::array<uint16_t, 65536>& low, const std::array<uint16_t, 65536>& high,
                   uint32_t word) {
  return uint32_t{low[word & 0xFFFF]} | uint32_t{high[word >> 16]} << 16;
}

void PairTable(std::array<uint16_t, 65536>& pairs, const ByteTable& first,
               const ByteTable& second) {
  for (uint32_t hi = 0; hi < 256; ++hi)
    for (uint32_t lo = 0; lo < 256; ++lo)
      pairs[hi << 8 | lo] = static_cast<uint16_t>(first[lo] | second[hi] << 8);
}

// Loads and stores word by word: a 12-byte copy of a packed array goes through
// the stack and stalls on store forwarding.
template <class Packer>
void Words(const uint8_t* in, uint8_t* out, int64_t groups, const Packer& pack) {
  for (int64_t k = 0; k < groups; ++k, in += 12, out += 12) {
    uint32_t w[3];
    std::memcpy(&w[0], in, 4);
    std::memcpy(&w[1], in + 4, 4);
    std::memcpy(&w[2], in + 8, 4);
    const uint32_t p0 = pack(0, w[0]), p1 = pack(1, w[1]), p2 = pack(2, w[2]);
    std::memcpy(out, &p0, 4);
    std::memcpy(out + 4, &p1, 4);
    std::memcpy(out + 8, &p2, 4);
  }
}

}  // namespace

void GammaStep::Prepare(int64_t pixels, simd::Level level) {
  // The words take byte 0 as their lowest byte; the vector lookups need no pairs.
  if (std::endian::native != std::endian::little || pixels < kPairTablesMinimumPixels ||
      simd::VbmiAt(level)) {
    return;
  }
  auto* tables = new (std::nothrow) GammaPairTables;
  if (tables == nullptr) return;  // the byte tables do
  PairTable(tables->blueGreen, blue, green);
  PairTable(tables->redBlue, red, blue);
  PairTable(tables->greenRed, green, red);
  pairs.reset(tables);
}

namespace {

int64_t WordGroups(int64_t width) {
  return std::endian::native == std::endian::little ? width / 4 : 0;
}

void PairRow(const GammaStep& step, const uint8_t* in, uint8_t* out, int64_t width) {
  const int64_t groups = WordGroups(width);
  const GammaPairTables& t = *step.pairs;
  Words(in, out, groups, [&t](int word, uint32_t v) {
    // Bytes B G R B | G R B G | R B G R.
    return word == 0   ? PackPairs(t.blueGreen, t.redBlue, v)
           : word == 1 ? PackPairs(t.greenRed, t.blueGreen, v)
                       : PackPairs(t.redBlue, t.greenRed, v);
  });
  for (int64_t x = 4 * groups; x < width; ++x) step(in + 3 * x, out + 3 * x);
}

void ByteRow(const GammaStep& step, const uint8_t* in, uint8_t* out, int64_t width) {
  const int64_t groups = WordGroups(width);
  Words(in, out, groups, [&step](int word, uint32_t v) {
    return word == 0   ? Pack(step.blue, step.green, step.red, step.blue, v)
           : word == 1 ? Pack(step.green, step.red, step.blue, step.green, v)
                       : Pack(step.red, step.blue, step.green, step.red, v);
  });
  for (int64_t x = 4 * groups; x < width; ++x) step(in + 3 * x, out + 3 * x);
}

void VbmiRow(const GammaStep& step, const uint8_t* in, uint8_t* out, int64_t width) {
  LookupBgrVbmi(step.blue.data(), step.green.data(), step.red.data(), in, out, width);
}

}  // namespace

FastRow<GammaStep> GammaStep::RowAt(simd::Level level) const {
  if (simd::VbmiAt(level)) return &VbmiRow;
  return pairs != nullptr ? &PairRow : &ByteRow;
}

}  // namespace rx::adjust
