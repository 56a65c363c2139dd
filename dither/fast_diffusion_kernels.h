// The error-diffusion row kernels again, split for speed into two passes that
// give the same bits as BilevelRowKernel and Rgb332RowKernel:
//
// 1. Along the row: each pixel's value, its output and its error. Only the
//    shares into the current row feed the next pixel, so this pass carries just
//    those, looks them up by value (share_tables.h) and writes the row's errors
//    to a scratch row. Several channels run in one loop, so their chains overlap.
// 2. Below the row: each entry of E1 ... EK is final once every pixel that
//    reaches it is done, and no pixel of the row reads it, so the entries are
//    computed afterwards from the scratch errors, one entry at a time in column
//    order, which the compiler vectorises in 16-bit lanes.
//
// Rows below keep the plain kernels' semantics entry by entry: an added share
// of an error 0 is 0, so adding it changes nothing; a stored share of an error 0
// is skipped, so the entry keeps what it held. Entries outside the image's
// columns (the margins) are never read again and are not written here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "dither/diffusion_scheme.h"
#include "dither/share_tables.h"

namespace rx::dither {

// ---- Along the row ----------------------------------------------------------------

// Where the walk finds the values of E0: `Entries` is a callable giving, for a
// column x of the image, E0[x] plus (where the frame would have added it first)
// the source value of x, as a plain sum. The 16-bit wrap of the plain kernels is
// taken at the pixel's value: 16-bit sums agree with plain sums modulo 2^16, and
// a plain sum inside the tables' range is its own 16-bit value.
struct RowEntries {
  const int16_t* e0;
  intptr_t operator()(intptr_t x) const { return e0[x]; }
};

// Address of the table entry for value v: the entry of value 0 plus v entries,
// formed as an integer so that no pointer leaves the table for values the caller
// has not yet checked.
inline uintptr_t EntryAddress(const ShareTable& table, intptr_t v) {
  return reinterpret_cast<uintptr_t>(table.data()) +
         static_cast<uintptr_t>(v - kTableLow) * sizeof(intptr_t);
}

// One channel's walk along the row. The value of pixel x + 1 is its entry plus
// what x - 1 sent two columns on (known a pixel early, so added in advance) plus
// what x sent one column on. That last share is the only step from one pixel to
// the next, and it is a table lookup: the lookup for x + 1 is addressed as
// (table + the rest of x + 1's value) + share, so the addition happens inside
// the load's address and the chain from pixel to pixel is one load.
template <const DiffusionScheme& S, Quantizer Q, int32_t OutputShift>
struct ChannelWalk {
  static_assert(CurrentRowReachesTwo(S));
  static constexpr int32_t kNextWeight = WeightAt(S, 0, 1);
  static constexpr int32_t kAfterWeight = WeightAt(S, 0, 2);
  static constexpr const ShareTable& kNext = kShareTable<kNextWeight, S.divisor, Q>;
  static constexpr const ShareTable& kAfter = kShareTable<kAfterWeight, S.divisor, Q>;
  static constexpr const OutcomeTable& kOutcome = kOutcomeTable<Q, OutputShift>;

  intptr_t base = 0;   // the entry of x plus what x - 2 sent to x
  intptr_t next = 0;   // what x - 1 sent to x
  intptr_t after = 0;  // what x - 1 sent to x + 1

  // Finishes pixel x and moves on to x + 1, whose entry is `nextEntry`. Returns
  // x's outcome word. Clears `narrow` when x's value lies outside the tables
  // (then everything is computed the plain way, and the error may be wide).
  [[gnu::always_inline]] uint32_t Step(intptr_t nextEntry, bool& narrow) {
    const intptr_t v = base + next;
    intptr_t toNext = 0, toAfter = 0;
    uint32_t outcome;
    if (InTable(v)) [[likely]] {
      if constexpr (kNextWeight != 0) {
        uintptr_t row = EntryAddress(kNext, base);
        // Hides from the compiler that row + next is v's entry, which it would
        // otherwise address from v after adding: one addition more on the chain.
        asm("" : "+r"(row));
        toNext = *reinterpret_cast<const intptr_t*>(row + static_cast<uintptr_t>(next) *
                                                              sizeof(intptr_t));
      }
      if constexpr (kAfterWeight != 0) toAfter = kAfter[size_t(v - kTableLow)];
      outcome = kOutcome[size_t(v - kTableLow)];
    } else {
      const int32_t value = static_cast<int16_t>(v);
      const int32_t e = ErrorOf<Q>(value);
      toNext = kNextWeight * e / S.divisor;
      toAfter = kAfterWeight * e / S.divisor;
      outcome = OutcomeOf<Q, OutputShift>(value);
      narrow = false;
    }
    next = toNext;
    base = nextEntry + after;
    after = toAfter;
    return outcome;
  }
};

// Bilevel pass over N channels at once (1: grey; 3: red, green, blue), each with
// its own entries, scratch error row and 1-bit output row (w + 7) / 8 bytes,
// most significant bit first. Returns whether every error fits the narrow spread.
template <const DiffusionScheme& S, size_t N, class Entries>
bool BilevelAlongRow(const Entries* entries, int16_t* const* errorRows, uint8_t* const* outRows,
                     int32_t width) {
  if (width <= 0) return true;
  using Walk = ChannelWalk<S, Quantizer::kBilevel, 0>;
  Walk walk[N];
  int16_t* errors[N];
  uint8_t* out[N];  // copied so that the byte stores cannot alias the row pointers
  for (size_t c = 0; c < N; ++c) {
    walk[c].base = entries[c](0);
    errors[c] = errorRows[c];
    out[c] = outRows[c];
  }
  bool narrow = true;
  intptr_t x = 0;
  // Whole bytes while the pixel after the byte is still in the row.
  for (; x + 8 < width; x += 8) {
    uint32_t bits[N] = {};
    [&]<size_t... K>(std::index_sequence<K...>) {
      (
          [&] {
            for (size_t c = 0; c < N; ++c) {
              const uint32_t outcome = walk[c].Step(entries[c](x + intptr_t(K) + 1), narrow);
              errors[c][x + intptr_t(K)] = OutcomeError(outcome);
              bits[c] = (bits[c] << 1) | OutcomeOutput(outcome);
            }
          }(),
          ...);
    }
    (std::make_index_sequence<8>{});
    for (size_t c = 0; c < N; ++c) out[c][x >> 3] = static_cast<uint8_t>(bits[c]);
  }
  // The last 1 ... 8 pixels; nothing is read past the last one.
  const intptr_t start = x;
  uint32_t bits[N] = {};
  for (; x < width; ++x) {
    for (size_t c = 0; c < N; ++c) {
      const uint32_t outcome = walk[c].Step(x + 1 < width ? entries[c](x + 1) : 0, narrow);
      errors[c][x] = OutcomeError(outcome);
      bits[c] = (bits[c] << 1) | OutcomeOutput(outcome);
    }
  }
  const int32_t unused = static_cast<int32_t>(8 - (x - start));
  for (size_t c = 0; c < N; ++c) out[c][start >> 3] = static_cast<uint8_t>(bits[c] << unused);
  return narrow;
}

// 3-3-2 pass over red, green and blue at once, one output byte per pixel.
template <const DiffusionScheme& S, class Entries>
bool Rgb332AlongRow(const Entries* entries, int16_t* const* errorRows, uint8_t* out,
                    int32_t width) {
  if (width <= 0) return true;
  ChannelWalk<S, Quantizer::kLevel8, 5> red;
  ChannelWalk<S, Quantizer::kLevel8, 2> green;
  ChannelWalk<S, Quantizer::kLevel4, 0> blue;
  red.base = entries[0](0);
  green.base = entries[1](0);
  blue.base = entries[2](0);
  int16_t* const errors[3] = {errorRows[0], errorRows[1], errorRows[2]};
  bool narrow = true;
  for (intptr_t x = 0; x < width; ++x) {
    const bool more = x + 1 < width;
    const uint32_t r = red.Step(more ? entries[0](x + 1) : 0, narrow);
    const uint32_t g = green.Step(more ? entries[1](x + 1) : 0, narrow);
    const uint32_t b = blue.Step(more ? entries[2](x + 1) : 0, narrow);
    errors[0][x] = OutcomeError(r);
    errors[1][x] = OutcomeError(g);
    errors[2][x] = OutcomeError(b);
    out[x] = static_cast<uint8_t>(OutcomeOutput(r) | OutcomeOutput(g) | OutcomeOutput(b));
  }
  return narrow;
}

// ---- Below the row ------------------------------------------------------------------

struct BelowShare {
  int32_t column;
  int32_t weight;
  bool stored;
};

// The shares of the scheme into row `Row` (1 ... K), largest column first: the
// order in which the pixels of the row reach any one entry.
template <const DiffusionScheme& S, DiffusionMode M, int32_t Row>
struct RowBelow {
  static constexpr size_t kCount = [] {
    size_t n = 0;
    for (size_t i = 0; i < S.shareCount; ++i) n += S.shares[i].row == Row ? 1u : 0u;
    return n;
  }();
  static constexpr std::array<BelowShare, kCount> kShares = [] {
    std::array<BelowShare, kCount> list{};
    size_t n = 0;
    for (size_t i = 0; i < S.shareCount; ++i)
      if (S.shares[i].row == Row)
        list[n++] = {S.shares[i].column, S.shares[i].weight, ShareIsStored(S, M, i)};
    for (size_t a = 0; a < kCount; ++a)
      for (size_t b = a + 1; b < kCount; ++b)
        if (list[b].column > list[a].column) std::swap(list[a], list[b]);
    return list;
  }();
};

// The distinct weights of the shares below the row: every share of one weight
// is the same quotient of the same error, so each is divided out once per
// column and then read at the columns that need it.
template <const DiffusionScheme& S>
struct BelowWeights {
  static constexpr size_t kCount = [] {
    size_t n = 0;
    for (size_t i = 0; i < S.shareCount; ++i) {
      bool seen = S.shares[i].row == 0;
      for (size_t j = 0; j < i; ++j)
        seen = seen || (S.shares[j].row != 0 && S.shares[j].weight == S.shares[i].weight);
      n += seen ? 0u : 1u;
    }
    return n;
  }();
  static constexpr std::array<int32_t, kCount> kWeights = [] {
    std::array<int32_t, kCount> list{};
    size_t n = 0;
    for (size_t i = 0; i < S.shareCount; ++i) {
      bool seen = S.shares[i].row == 0;
      for (size_t j = 0; j < n; ++j) seen = seen || list[j] == S.shares[i].weight;
      if (!seen) list[n++] = S.shares[i].weight;
    }
    return list;
  }();
  static constexpr size_t IndexOf(int32_t weight) {
    for (size_t j = 0; j < kCount; ++j)
      if (kWeights[j] == weight) return j;
    return kCount;
  }
};

// Columns per chunk of the spread: the quotients of a chunk stay in the
// first-level cache.
inline constexpr int32_t kSpreadChunk = 512;
inline constexpr int32_t kQuotientSpan = kSpreadChunk + 2 * kErrorRowMargin;

// trunc(weight x e / divisor) of errors[first ... first + count). Narrow: every
// error within +-kNarrowErrorBound, so the product fits 16-bit lanes; otherwise
// it is formed in 32 bits. A quotient always fits 16 bits (weight < divisor).
template <int32_t Weight, int32_t Divisor, bool Narrow>
void DivideErrors(const int16_t* __restrict errors, int16_t* __restrict quotients, int32_t count) {
  static_assert(Weight < Divisor);
  for (int32_t t = 0; t < count; ++t) {
    if constexpr (Narrow) {
      const int16_t product = static_cast<int16_t>(Weight * errors[t]);
      quotients[t] = static_cast<int16_t>(product / Divisor);
    } else {
      quotients[t] = static_cast<int16_t>(Weight * int32_t{errors[t]} / Divisor);
    }
  }
}

// Entries y0 ... y0 + n - 1 of row `Row` once every pixel has passed: the old
// value, then the shares of pixels y - column in pixel order, stored or added,
// in 16-bit lanes whose sums wrap as the plain 16-bit additions do. `quotients`
// holds, per distinct weight, the quotients of columns y0 - margin onwards.
template <const DiffusionScheme& S, DiffusionMode M, int32_t Row>
void SumRowBelow(const int16_t* __restrict errors,
                 const int16_t (*__restrict quotients)[kQuotientSpan], const int16_t* old,
                 int16_t* result, int32_t y0, int32_t n) {
  using Below = RowBelow<S, M, Row>;
  for (int32_t t = 0; t < n; ++t) {
    const int32_t y = y0 + t;
    int16_t entry = old[y];
    [&]<size_t... I>(std::index_sequence<I...>) {
      (
          [&] {
            constexpr BelowShare share = Below::kShares[I];
            constexpr size_t kWeightIndex = BelowWeights<S>::IndexOf(share.weight);
            const int16_t part = quotients[kWeightIndex][t + kErrorRowMargin - share.column];
            if constexpr (share.stored)
              entry = errors[y - share.column] != 0 ? part : entry;
            else
              entry = static_cast<int16_t>(entry + part);
          }(),
          ...);
    }
    (std::make_index_sequence<Below::kCount>{});
    result[y] = entry;
  }
}

// Rows E1 ... EK of one channel once its row is done: for each row i, the new
// entries go to result[i - 1] from the old ones in old[i - 1] (the same row, or
// the one it moves into; rows are handled in increasing i, so an old row is read
// before it is rewritten). `errors` has kErrorRowMargin zero entries on both
// sides. Entries outside columns 0 ... width - 1 are not written.
template <const DiffusionScheme& S, DiffusionMode M>
void SpreadBelow(const int16_t* errors, const int16_t* const* old, int16_t* const* result,
                 int32_t width, bool narrow) {
  using Weights = BelowWeights<S>;
  alignas(64) int16_t quotients[Weights::kCount][kQuotientSpan];
  for (int32_t y0 = 0; y0 < width; y0 += kSpreadChunk) {
    const int32_t n = width - y0 < kSpreadChunk ? width - y0 : kSpreadChunk;
    const int16_t* from = errors + y0 - kErrorRowMargin;
    const int32_t count = n + 2 * kErrorRowMargin;
    [&]<size_t... J>(std::index_sequence<J...>) {
      if (narrow)
        (DivideErrors<Weights::kWeights[J], S.divisor, true>(from, quotients[J], count), ...);
      else
        (DivideErrors<Weights::kWeights[J], S.divisor, false>(from, quotients[J], count), ...);
    }
    (std::make_index_sequence<Weights::kCount>{});
    [&]<int32_t... R>(std::integer_sequence<int32_t, R...>) {
      (SumRowBelow<S, M, R + 1>(errors, quotients, old[R], result[R], y0, n), ...);
    }
    (std::make_integer_sequence<int32_t, S.rowsBelow>{});
  }
}

// ---- The kernels on the plain row layout --------------------------------------------

// As BilevelRowKernel for N channels at once: channelRows[c] holds E0 ... EK of
// channel c (the rows below updated in place), errors[c] a scratch row of width
// + 2 x kErrorRowMargin entries pointing at column 0 (margins zero), out[c] the
// channel's output plane row.
template <const DiffusionScheme& S, DiffusionMode M, size_t N>
void FastBilevelRowKernel(int16_t* const* const* channelRows, int16_t* const* errors,
                          uint8_t* const* out, int32_t width) {
  RowEntries entries[N];
  for (size_t c = 0; c < N; ++c) entries[c] = RowEntries{channelRows[c][0]};
  const bool narrow = BilevelAlongRow<S, N>(entries, errors, out, width);
  for (size_t c = 0; c < N; ++c)
    SpreadBelow<S, M>(errors[c], channelRows[c] + 1, channelRows[c] + 1, width, narrow);
}

// As Rgb332RowKernel, with a scratch error row per channel as above.
template <const DiffusionScheme& S, DiffusionMode M>
void FastRgb332RowKernel(int16_t* const* red, int16_t* const* green, int16_t* const* blue,
                         int16_t* const* errors, uint8_t* out, int32_t width) {
  const RowEntries entries[3] = {{red[0]}, {green[0]}, {blue[0]}};
  const bool narrow = Rgb332AlongRow<S>(entries, errors, out, width);
  SpreadBelow<S, M>(errors[0], red + 1, red + 1, width, narrow);
  SpreadBelow<S, M>(errors[1], green + 1, green + 1, width, narrow);
  SpreadBelow<S, M>(errors[2], blue + 1, blue + 1, width, narrow);
}

}  // namespace rx::dither
