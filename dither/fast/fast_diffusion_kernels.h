// The error-diffusion row kernels again, split for speed into passes that give
// the same bits as BilevelRowKernel and Rgb332RowKernel:
//
// 1. Along the row (RowWalker): each pixel's value. Only the shares into the
//    current row feed the next pixel, so the walk carries just those, looks them
//    up by value (share_tables.h) and writes the values to a scratch row. Two
//    walks (two channels, or two rows) share one loop, so their chains overlap.
// 2. Settling (SettleBilevel, SettleRgb332): the outputs follow from the
//    values, and each value becomes its error in place.
// 3. Below the row (SpreadBelow): each entry of E1 ... EK is final once every
//    pixel that reaches it is done, and no pixel of the row reads it, so the
//    entries are computed afterwards from the errors, one entry at a time in
//    column order, which the compiler vectorises in 16-bit lanes.
// Passes 2 and 3 have a baseline and an AVX2 build (BaselinePasses, Avx2Passes),
// which the row passes take as a template argument.
//
// Rows below keep the plain kernels' semantics entry by entry: an added share
// of an error 0 is 0, so adding it changes nothing; a stored share of an error 0
// is skipped, so the entry keeps what it held. Entries outside the image's
// columns (the margins) are never read again and are not written here.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "dither/fast/bit_gather.h"
#include "dither/diffusion_scheme.h"
#include "dither/fast/share_tables.h"
#include "simd/dispatch.h"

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
template <const DiffusionScheme& S, Quantizer Q>
struct ChannelWalk {
  static_assert(CurrentRowReachesTwo(S));
  static constexpr int32_t kNextWeight = WeightAt(S, 0, 1);
  static constexpr int32_t kAfterWeight = WeightAt(S, 0, 2);
  static constexpr const ShareTable& kNext = kShareTable<kNextWeight, S.divisor, Q>;
  static constexpr const ShareTable& kAfter = kShareTable<kAfterWeight, S.divisor, Q>;

  intptr_t base = 0;   // the entry of x plus what x - 2 sent to x
  intptr_t next = 0;   // what x - 1 sent to x
  intptr_t after = 0;  // what x - 1 sent to x + 1

  // Finishes pixel x and moves on to x + 1, whose entry is `nextEntry`. Returns
  // x's 16-bit value. Clears `narrow` when the value lies outside the tables
  // (then its shares are computed the plain way, and its error may be wide).
  [[gnu::always_inline]] int32_t Step(intptr_t nextEntry, bool& narrow) {
    intptr_t v = kNextWeight != 0 ? base + next : base;
    intptr_t toNext = 0, toAfter = 0;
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
    } else {
      v = static_cast<int16_t>(v);
      const int32_t e = ErrorOf<Q>(static_cast<int32_t>(v));
      toNext = kNextWeight * e / S.divisor;
      toAfter = kAfterWeight * e / S.divisor;
      narrow = false;
    }
    next = toNext;
    // (Schemes without one of the two shares keep that carry at 0 for good.)
    base = kAfterWeight != 0 ? nextEntry + after : nextEntry;
    after = toAfter;
    return static_cast<int32_t>(v);
  }
};

// One channel of one row walked from left to right, in any number of pieces,
// each pixel's 16-bit value written to the `values` row. The outputs and errors
// follow from the values afterwards (SettleBilevel, SettleRgb332), so the
// walk does nothing per pixel that the next pixel does not need.
template <const DiffusionScheme& S, Quantizer Q, class Entries>
class RowWalker {
 public:
  // The entries are first read when the walk starts (at column 0), so they may
  // still change until then.
  RowWalker(const Entries& entries, int16_t* values, int32_t width)
      : entries_(entries), values_(values), width_(width) {}

  [[gnu::always_inline]] void StartAt(intptr_t x) {
    if (x == 0 && width_ > 0) walk_.base = entries_(0);
  }

  // Whether every value so far lies inside the tables, so that every error fits
  // the narrow spread.
  bool narrow() const { return narrow_; }

  // Pixels x ... x + 7, with pixel x + 8 inside the row.
  [[gnu::always_inline]] void Block(intptr_t x) {
#pragma GCC unroll 8
    for (intptr_t k = 0; k < 8; ++k) Pixel(x + k, entries_(x + k + 1));
  }
  [[gnu::always_inline]] void Pixel(intptr_t x, intptr_t nextEntry) {
    values_[x] = static_cast<int16_t>(walk_.Step(nextEntry, narrow_));
  }
  [[gnu::always_inline]] intptr_t Entry(intptr_t x) const { return entries_(x); }

  // Pixels x0 ... x1 - 1. The walk runs on a local copy, which the compiler
  // keeps in registers.
  void Walk(intptr_t x0, intptr_t x1) {
    RowWalker local = *this;
    local.WalkInPlace(x0, x1);
    *this = local;
  }
  [[gnu::always_inline]] void WalkInPlace(intptr_t x0, intptr_t x1) {
    StartAt(x0);
    intptr_t x = x0;
    for (; x + 8 <= x1 && x + 8 < width_; x += 8) Block(x);
    // The row's last pixels: nothing is read past the last one.
    for (; x < x1; ++x) Pixel(x, x + 1 < width_ ? entries_(x + 1) : 0);
  }

 private:
  ChannelWalk<S, Q> walk_;
  Entries entries_;
  int16_t* values_;
  int32_t width_;
  bool narrow_ = true;
};

// Two walks in one loop, pixel by pixel, so that their chains overlap: n pixels
// of `a` from xa and of `b` from xb, with the pixel after each range inside its
// row. Runs on local copies in registers, as RowWalker::Walk.
template <class A, class B>
void WalkTogether(A& walkerA, intptr_t xa, B& walkerB, intptr_t xb, intptr_t n) {
  A a = walkerA;
  B b = walkerB;
  a.StartAt(xa);
  b.StartAt(xb);
  for (intptr_t k = 0; k < n; k += 8) {
#pragma GCC unroll 8
    for (intptr_t i = 0; i < 8; ++i) {
      const intptr_t ya = xa + k + i, yb = xb + k + i;
      a.Pixel(ya, a.Entry(ya + 1));
      b.Pixel(yb, b.Entry(yb + 1));
    }
  }
  walkerA = a;
  walkerB = b;
}

// Two walks over the same columns of rows of equal width.
template <class A, class B>
void WalkPair(A& a, B& b, int32_t width) {
  const intptr_t together = width > 0 ? ((width - 1) / 8) * 8 : 0;
  WalkTogether(a, 0, b, 0, together);
  a.Walk(together, width);
  b.Walk(together, width);
}

// ---- Outputs and errors from the values ---------------------------------------------

// Bilevel: each value of columns x0 ... x1 - 1 becomes its error in place, and
// the output row gets their bits, eight to a byte, most significant first. x0 is
// a multiple of 8, and so is x1 unless it ends the row, whose last byte's unused
// bits are 0.
RX_KERNEL_INLINE void SettleBilevelBody(int16_t* values, uint8_t* out, int32_t x0, int32_t x1) {
  constexpr int32_t kChunk = 512;
  alignas(16) uint8_t tops[kChunk + 8];  // 0x80 where the pixel is on
  for (int32_t y0 = x0; y0 < x1; y0 += kChunk) {
    const int32_t n = x1 - y0 < kChunk ? x1 - y0 : kChunk;
    int16_t* v = values + y0;
    for (int32_t t = 0; t < n; ++t) {
      const bool on = v[t] > 128;
      tops[t] = on ? 0x80 : 0;
      v[t] = static_cast<int16_t>(v[t] - (on ? 255 : 0));
    }
    std::memset(tops + n, 0, 8);
    for (int32_t t = 0; t < n; t += 8) {
      uint64_t word;
      std::memcpy(&word, tops + t, 8);
      out[(y0 + t) >> 3] = GatherTopBits(word);
    }
  }
}

// 3-3-2: each value of columns x0 ... x1 - 1 becomes its error in place
// (measured from the lower edge of its level), and the output row gets red x 32
// + green x 4 + blue per pixel.
RX_KERNEL_INLINE void SettleRgb332Body(int16_t* __restrict red, int16_t* __restrict green,
                                       int16_t* __restrict blue, uint8_t* __restrict out,
                                       int32_t x0, int32_t x1) {
  for (int32_t x = x0; x < x1; ++x) {
    // A shift instead of the truncating division: the two differ only below 0,
    // where both levels clamp to 0.
    const int16_t r = red[x], g = green[x], b = blue[x];
    const int16_t qr = std::clamp<int16_t>(static_cast<int16_t>(r >> 5), 0, 7);
    const int16_t qg = std::clamp<int16_t>(static_cast<int16_t>(g >> 5), 0, 7);
    const int16_t qb = std::clamp<int16_t>(static_cast<int16_t>(b >> 6), 0, 3);
    red[x] = static_cast<int16_t>(r - 32 * qr);
    green[x] = static_cast<int16_t>(g - 32 * qg);
    blue[x] = static_cast<int16_t>(b - 64 * qb);
    out[x] = static_cast<uint8_t>(qr * 32 + qg * 4 + qb);
  }
}

// The two builds of each settling pass.
void SettleBilevelBaseline(int16_t* values, uint8_t* out, int32_t x0, int32_t x1);
RX_TARGET_AVX2 void SettleBilevelWide(int16_t* values, uint8_t* out, int32_t x0, int32_t x1);
void SettleRgb332Baseline(int16_t* red, int16_t* green, int16_t* blue, uint8_t* out, int32_t x0,
                          int32_t x1);
RX_TARGET_AVX2 void SettleRgb332Wide(int16_t* red, int16_t* green, int16_t* blue,
                                            uint8_t* out, int32_t x0, int32_t x1);

// Bilevel pass over N channels (1: grey; 3: red, green, blue), each with its own
// entries, scratch row (values, then errors) and 1-bit output row of (w + 7) / 8
// bytes. Three channels go as a pair and one alone: three chains in one loop do
// not fit the registers. Returns whether every error fits the narrow spread.
template <const DiffusionScheme& S, size_t N, class Passes, class Entries>
bool BilevelAlongRow(const Entries* entries, int16_t* const* scratch, uint8_t* const* out,
                     int32_t width) {
  static_assert(N == 1 || N == 3);
  using Walker = RowWalker<S, Quantizer::kBilevel, Entries>;
  Walker first(entries[0], scratch[0], width);
  bool narrow;
  if constexpr (N == 1) {
    first.Walk(0, width);
    narrow = first.narrow();
  } else {
    Walker second(entries[1], scratch[1], width);
    Walker third(entries[2], scratch[2], width);
    WalkPair(first, second, width);
    third.Walk(0, width);
    narrow = first.narrow() && second.narrow() && third.narrow();
  }
  for (size_t c = 0; c < N; ++c) Passes::SettleBilevel(scratch[c], out[c], 0, width);
  return narrow;
}

// 3-3-2 pass over red, green and blue, one output byte per pixel.
template <const DiffusionScheme& S, class Passes, class Entries>
bool Rgb332AlongRow(const Entries* entries, int16_t* const* scratch, uint8_t* out, int32_t width) {
  RowWalker<S, Quantizer::kLevel8, Entries> red(entries[0], scratch[0], width);
  RowWalker<S, Quantizer::kLevel8, Entries> green(entries[1], scratch[1], width);
  RowWalker<S, Quantizer::kLevel4, Entries> blue(entries[2], scratch[2], width);
  WalkPair(red, green, width);
  blue.Walk(0, width);
  Passes::SettleRgb332(scratch[0], scratch[1], scratch[2], out, 0, width);
  return red.narrow() && green.narrow() && blue.narrow();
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
RX_KERNEL_INLINE void DivideErrors(const int16_t* __restrict errors, int16_t* __restrict quotients,
                                   int32_t count) {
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
RX_KERNEL_INLINE void SumRowBelow(const int16_t* __restrict errors,
                                  const int16_t (*__restrict quotients)[kQuotientSpan],
                                  const int16_t* old, int16_t* result, int32_t y0, int32_t n) {
  using Below = RowBelow<S, M, Row>;
  for (int32_t t = 0; t < n; ++t) {
    const int32_t y = y0 + t;
    int16_t entry = old[y];
    [&]<size_t... I>(std::index_sequence<I...>) __attribute__((always_inline)) {
      (
          [&]() __attribute__((always_inline)) {
            constexpr BelowShare share = Below::kShares[I];
            constexpr size_t kWeightIndex = BelowWeights<S>::IndexOf(share.weight);
            const int16_t part = quotients[kWeightIndex][t + kErrorRowMargin - share.column];
            if constexpr (share.stored)
              entry = errors[y - share.column] != 0 ? part : entry;
            else
              entry = static_cast<int16_t>(entry + part);
          }(),
          ...);
    }(std::make_index_sequence<Below::kCount>{});
    result[y] = entry;
  }
}

// As SumRowBelow for narrow errors, dividing each share out where it is added:
// for schemes whose weights below the row are all different, nothing is gained
// by dividing ahead.
template <const DiffusionScheme& S, DiffusionMode M, int32_t Row>
RX_KERNEL_INLINE void SumRowBelowDirect(const int16_t* __restrict errors, const int16_t* old,
                                        int16_t* result, int32_t y0, int32_t n) {
  using Below = RowBelow<S, M, Row>;
  constexpr int32_t kDivisor = S.divisor;
  for (int32_t y = y0; y < y0 + n; ++y) {
    int16_t entry = old[y];
    [&]<size_t... I>(std::index_sequence<I...>) __attribute__((always_inline)) {
      (
          [&]() __attribute__((always_inline)) {
            constexpr int32_t kColumn = Below::kShares[I].column;
            constexpr int32_t kWeight = Below::kShares[I].weight;
            const int16_t e = errors[y - kColumn];
            const int16_t part = static_cast<int16_t>(static_cast<int16_t>(kWeight * e) / kDivisor);
            if constexpr (Below::kShares[I].stored)
              entry = e != 0 ? part : entry;
            else
              entry = static_cast<int16_t>(entry + part);
          }(),
          ...);
    }(std::make_index_sequence<Below::kCount>{});
    result[y] = entry;
  }
}

template <const DiffusionScheme& S>
inline constexpr bool kWeightsBelowDiffer = [] {
  size_t below = 0;
  for (size_t i = 0; i < S.shareCount; ++i) below += S.shares[i].row > 0 ? 1u : 0u;
  return below == BelowWeights<S>::kCount;
}();

// Columns y0 ... y1 - 1 of rows E1 ... EK of one channel, once every pixel that
// reaches them is done: for each row i, the new entries go to result[i - 1] from
// the old ones in old[i - 1] (the same row, or the one it moves into; rows are
// handled in increasing i, so an old row is read before it is rewritten).
// `errors` holds the settled errors up to column y1 - 1 + kRightReach<S> and has
// kErrorRowMargin zero entries on both sides of the row.
template <const DiffusionScheme& S, DiffusionMode M>
RX_KERNEL_INLINE void SpreadBelowBody(const int16_t* errors, const int16_t* const* old,
                                      int16_t* const* result, int32_t y0, int32_t y1, bool narrow) {
  if constexpr (kWeightsBelowDiffer<S>) {
    if (narrow) {
      [&]<int32_t... R>(std::integer_sequence<int32_t, R...>) {
        (SumRowBelowDirect<S, M, R + 1>(errors, old[R], result[R], y0, y1 - y0), ...);
      }(std::make_integer_sequence<int32_t, S.rowsBelow>{});
      return;
    }
  }
  using Weights = BelowWeights<S>;
  alignas(64) int16_t quotients[Weights::kCount][kQuotientSpan];
  for (int32_t c0 = y0; c0 < y1; c0 += kSpreadChunk) {
    const int32_t n = y1 - c0 < kSpreadChunk ? y1 - c0 : kSpreadChunk;
    // Quotients of every column a share of the chunk may come from; those of
    // columns no share of the chunk comes from are not read.
    const int16_t* from = errors + c0 - kErrorRowMargin;
    const int32_t count = n + 2 * kErrorRowMargin;
    [&]<size_t... J>(std::index_sequence<J...>) __attribute__((always_inline)) {
      if (narrow)
        (DivideErrors<Weights::kWeights[J], S.divisor, true>(from, quotients[J], count), ...);
      else
        (DivideErrors<Weights::kWeights[J], S.divisor, false>(from, quotients[J], count), ...);
    }(std::make_index_sequence<Weights::kCount>{});
    [&]<int32_t... R>(std::integer_sequence<int32_t, R...>) {
      (SumRowBelow<S, M, R + 1>(errors, quotients, old[R], result[R], c0, n), ...);
    }(std::make_integer_sequence<int32_t, S.rowsBelow>{});
  }
}

// How far right of an entry its last share comes from: entry y of a row below
// is final once pixel y + kRightReach is done.
template <const DiffusionScheme& S>
inline constexpr int32_t kRightReach = [] {
  int32_t reach = 0;
  for (size_t i = 0; i < S.shareCount; ++i)
    if (S.shares[i].row > 0 && -S.shares[i].column > reach) reach = -S.shares[i].column;
  return reach;
}();

// The two builds of the spread below the row, and the choice between them.
template <const DiffusionScheme& S, DiffusionMode M>
void SpreadBelowBaseline(const int16_t* errors, const int16_t* const* old, int16_t* const* result,
                         int32_t y0, int32_t y1, bool narrow) {
  SpreadBelowBody<S, M>(errors, old, result, y0, y1, narrow);
}
template <const DiffusionScheme& S, DiffusionMode M>
RX_TARGET_AVX2 void SpreadBelowWide(const int16_t* errors, const int16_t* const* old,
                                           int16_t* const* result, int32_t y0, int32_t y1,
                                           bool narrow) {
  SpreadBelowBody<S, M>(errors, old, result, y0, y1, narrow);
}

// The vectorised passes of one build, as a template argument of the row passes:
// the build is chosen once per call, with the pass (see diffusion_dither.cpp).
struct BaselinePasses {
  static void SettleBilevel(int16_t* values, uint8_t* out, int32_t x0, int32_t x1) {
    SettleBilevelBaseline(values, out, x0, x1);
  }
  static void SettleRgb332(int16_t* red, int16_t* green, int16_t* blue, uint8_t* out, int32_t x0,
                           int32_t x1) {
    SettleRgb332Baseline(red, green, blue, out, x0, x1);
  }
  template <const DiffusionScheme& S, DiffusionMode M>
  static void SpreadBelow(const int16_t* errors, const int16_t* const* old,
                          int16_t* const* result, int32_t y0, int32_t y1, bool narrow) {
    SpreadBelowBaseline<S, M>(errors, old, result, y0, y1, narrow);
  }
};

struct Avx2Passes {
  static void SettleBilevel(int16_t* values, uint8_t* out, int32_t x0, int32_t x1) {
    SettleBilevelWide(values, out, x0, x1);
  }
  static void SettleRgb332(int16_t* red, int16_t* green, int16_t* blue, uint8_t* out, int32_t x0,
                           int32_t x1) {
    SettleRgb332Wide(red, green, blue, out, x0, x1);
  }
  template <const DiffusionScheme& S, DiffusionMode M>
  static void SpreadBelow(const int16_t* errors, const int16_t* const* old,
                          int16_t* const* result, int32_t y0, int32_t y1, bool narrow) {
    SpreadBelowWide<S, M>(errors, old, result, y0, y1, narrow);
  }
};

// ---- The kernels on the plain row layout --------------------------------------------

// As BilevelRowKernel for N channels at once: channelRows[c] holds E0 ... EK of
// channel c (the rows below updated in place), errors[c] a scratch row of width
// + 2 x kErrorRowMargin entries pointing at column 0 (margins zero), out[c] the
// channel's output plane row.
template <const DiffusionScheme& S, DiffusionMode M, size_t N, class Passes>
void FastBilevelRowKernel(int16_t* const* const* channelRows, int16_t* const* errors,
                          uint8_t* const* out, int32_t width) {
  RowEntries entries[N];
  for (size_t c = 0; c < N; ++c) entries[c] = RowEntries{channelRows[c][0]};
  const bool narrow = BilevelAlongRow<S, N, Passes>(entries, errors, out, width);
  for (size_t c = 0; c < N; ++c)
    Passes::template SpreadBelow<S, M>(errors[c], channelRows[c] + 1, channelRows[c] + 1, 0,
                                       width, narrow);
}

// As Rgb332RowKernel, with a scratch error row per channel as above.
template <const DiffusionScheme& S, DiffusionMode M, class Passes>
void FastRgb332RowKernel(int16_t* const* red, int16_t* const* green, int16_t* const* blue,
                         int16_t* const* errors, uint8_t* out, int32_t width) {
  const RowEntries entries[3] = {{red[0]}, {green[0]}, {blue[0]}};
  const bool narrow = Rgb332AlongRow<S, Passes>(entries, errors, out, width);
  Passes::template SpreadBelow<S, M>(errors[0], red + 1, red + 1, 0, width, narrow);
  Passes::template SpreadBelow<S, M>(errors[1], green + 1, green + 1, 0, width, narrow);
  Passes::template SpreadBelow<S, M>(errors[2], blue + 1, blue + 1, 0, width, narrow);
}

}  // namespace rx::dither
