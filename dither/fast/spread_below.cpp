// The spread below the row, one body compiled for each level it serves: the
// builds are entry points with a target attribute, not this file compiled again
// with -mavx2 (see settle_rows.cpp for why), instantiated here for every scheme
// and mode.
#include "dither/fast/spread_below.h"

#include <array>
#include <utility>

#include "dither/fast/share_tables.h"

namespace rx::dither {

namespace {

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

}  // namespace

template <const DiffusionScheme& S, DiffusionMode M>
void SpreadBelow<S, M>::Baseline(const int16_t* errors, const int16_t* const* old,
                                 int16_t* const* result, int32_t y0, int32_t y1, bool narrow) {
  SpreadBelowBody<S, M>(errors, old, result, y0, y1, narrow);
}
template <const DiffusionScheme& S, DiffusionMode M>
RX_TARGET_AVX2 void SpreadBelow<S, M>::Wide(const int16_t* errors, const int16_t* const* old,
                                            int16_t* const* result, int32_t y0, int32_t y1,
                                            bool narrow) {
  SpreadBelowBody<S, M>(errors, old, result, y0, y1, narrow);
}

// Every scheme, in both modes.
#define RX_SPREAD_BELOW_MODES(scheme)                             \
  template struct SpreadBelow<scheme, DiffusionMode::kAccumulate>; \
  template struct SpreadBelow<scheme, DiffusionMode::kOverwrite>;
RX_DIFFUSION_SCHEMES(RX_SPREAD_BELOW_MODES)
#undef RX_SPREAD_BELOW_MODES

}  // namespace rx::dither
