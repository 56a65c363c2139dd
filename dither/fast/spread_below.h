// The spread below the row of the fast error-diffusion kernels: each entry of
// E1 ... EK is final once every pixel that reaches it is done, and no pixel of
// the row reads it, so the entries are computed after the walk from the settled
// errors, one entry at a time in column order, which the compiler vectorises in
// 16-bit lanes. One build per level (spread_below.cpp), for every scheme and
// mode the exports use.
//
// Rows below keep the plain kernels' semantics entry by entry: an added share
// of an error 0 is 0, so adding it changes nothing; a stored share of an error 0
// is skipped, so the entry keeps what it held. Entries outside the image's
// columns (the margins) are never read again and are not written here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dither/diffusion_scheme.h"
#include "simd/dispatch.h"

namespace rx::dither {

// How far right of an entry its last share comes from: entry y of a row below
// is final once pixel y + kRightReach is done.
template <const DiffusionScheme& S>
inline constexpr int32_t kRightReach = [] {
  int32_t reach = 0;
  for (size_t i = 0; i < S.shareCount; ++i)
    if (S.shares[i].row > 0 && -S.shares[i].column > reach) reach = -S.shares[i].column;
  return reach;
}();

// Columns y0 ... y1 - 1 of rows E1 ... EK of one channel, once every pixel that
// reaches them is done: for each row i, the new entries go to result[i - 1] from
// the old ones in old[i - 1] (the same row, or the one it moves into; rows are
// handled in increasing i, so an old row is read before it is rewritten).
// `errors` holds the settled errors up to column y1 - 1 + kRightReach<S> and has
// kErrorRowMargin zero entries on both sides of the row. `narrow`: every error
// lies within +-kNarrowErrorBound (share_tables.h).
template <const DiffusionScheme& S, DiffusionMode M>
struct SpreadBelow {
  static void Baseline(const int16_t* errors, const int16_t* const* old, int16_t* const* result,
                       int32_t y0, int32_t y1, bool narrow);
  RX_TARGET_AVX2 static void Wide(const int16_t* errors, const int16_t* const* old,
                                  int16_t* const* result, int32_t y0, int32_t y1, bool narrow);
};

}  // namespace rx::dither
