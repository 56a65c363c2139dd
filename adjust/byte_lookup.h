// 256-entry byte tables applied to runs of bytes with AVX-512 VBMI: a table is
// held in four 64-byte registers, and each byte of a 64-byte vector is looked up
// by two two-register permutes (the low seven bits of the byte) and a blend on
// its top bit. Only to be called where simd::VbmiAt(level) holds.
#pragma once

#include <cstdint>

namespace rx::adjust {

// out[i] = table[in[i]] for `count` bytes; `out` may be `in`.
void LookupBytesVbmi(const uint8_t* table, const uint8_t* in, uint8_t* out, int64_t count);

// The same over `pixels` B, G, R pixels with a table per channel; `out` may be `in`.
void LookupBgrVbmi(const uint8_t* blue, const uint8_t* green, const uint8_t* red,
                   const uint8_t* in, uint8_t* out, int64_t pixels);

}  // namespace rx::adjust
