// The error-diffusion schemes as data: a divisor, the number of error rows below
// the current one, and the shares (row offset, column offset, weight). The row
// kernels are instantiated on these tables, so every share is a compile-time
// constant and the per-pixel loop over the shares unrolls.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace rx::dither {

struct Share {
  int32_t row;     // 0 is the current row (columns right of the pixel), i is Ei
  int32_t column;  // offset from the pixel's column
  int32_t weight;
};

inline constexpr size_t kMaxShares = 12;

struct DiffusionScheme {
  int32_t divisor;
  int32_t rowsBelow;  // K: the error rows E1 ... EK kept below the current row
  // Whether each row starts by zeroing columns 0..5 of E1 ... EK. Two-row Sierra
  // does not.
  bool clearsLeadingColumns;
  size_t shareCount;
  std::array<Share, kMaxShares> shares;
};

// How a share reaches its entry.
enum class DiffusionMode {
  // Every share is added, except the share into the farthest row at the largest
  // column offset, which replaces the entry. Pixels run left to right, so that
  // share is the first to reach its entry within the row.
  kAccumulate,
  // Shares into rows above EK are added; every share into EK replaces the entry.
  kOverwrite,
};

// Index of the share that accumulate mode stores: farthest row, then largest
// column offset.
constexpr size_t StoredShareIndex(const DiffusionScheme& scheme) {
  size_t best = 0;
  for (size_t i = 1; i < scheme.shareCount; ++i) {
    const Share& s = scheme.shares[i];
    const Share& b = scheme.shares[best];
    if (s.row > b.row || (s.row == b.row && s.column > b.column)) best = i;
  }
  return best;
}

// Whether share `index` replaces its entry (rather than being added) in `mode`.
constexpr bool ShareIsStored(const DiffusionScheme& scheme, DiffusionMode mode, size_t index) {
  if (mode == DiffusionMode::kOverwrite) return scheme.shares[index].row == scheme.rowsBelow;
  return index == StoredShareIndex(scheme);
}

constexpr int32_t WeightSum(const DiffusionScheme& scheme) {
  int32_t sum = 0;
  for (size_t i = 0; i < scheme.shareCount; ++i) sum += scheme.shares[i].weight;
  return sum;
}

// Widest column offset to either side: the error rows need margins this wide.
constexpr int32_t ColumnReach(const DiffusionScheme& scheme) {
  int32_t reach = 0;
  for (size_t i = 0; i < scheme.shareCount; ++i) {
    int32_t c = scheme.shares[i].column;
    if (c < 0) c = -c;
    if (c > reach) reach = c;
  }
  return reach;
}

inline constexpr DiffusionScheme kFloydSteinberg{
    16, 1, true, 4, {{{0, 1, 7}, {1, -1, 3}, {1, 0, 5}, {1, 1, 1}}}};

inline constexpr DiffusionScheme kJarvisJudiceNinke{
    48, 2, true, 12,
    {{{0, 1, 7}, {0, 2, 5},
      {1, -2, 3}, {1, -1, 5}, {1, 0, 7}, {1, 1, 5}, {1, 2, 3},
      {2, -2, 1}, {2, -1, 3}, {2, 0, 5}, {2, 1, 3}, {2, 2, 1}}}};

inline constexpr DiffusionScheme kStucki{
    42, 2, true, 12,
    {{{0, 1, 8}, {0, 2, 4},
      {1, -2, 2}, {1, -1, 4}, {1, 0, 8}, {1, 1, 4}, {1, 2, 2},
      {2, -2, 1}, {2, -1, 2}, {2, 0, 4}, {2, 1, 2}, {2, 2, 1}}}};

inline constexpr DiffusionScheme kBurkes{
    32, 1, true, 7,
    {{{0, 1, 8}, {0, 2, 4}, {1, -2, 2}, {1, -1, 4}, {1, 0, 8}, {1, 1, 4}, {1, 2, 2}}}};

inline constexpr DiffusionScheme kSierraTwoRow{
    4, 1, false, 3, {{{0, 1, 2}, {1, -1, 1}, {1, 0, 1}}}};

// Stevenson-Arce: shares skip the immediate neighbours in a checkerboard.
inline constexpr DiffusionScheme kStevensonArce{
    200, 3, true, 12,
    {{{0, 2, 32},
      {1, -3, 12}, {1, -1, 26}, {1, 1, 30}, {1, 3, 16},
      {2, -2, 12}, {2, 0, 26}, {2, 2, 12},
      {3, -3, 5}, {3, -1, 12}, {3, 1, 12}, {3, 3, 5}}}};

// Every scheme above, as X(scheme) once each: the fast row passes are
// instantiated on this list (dither/fast/), so a scheme added here is built
// there too.
#define RX_DIFFUSION_SCHEMES(X) \
  X(kFloydSteinberg)            \
  X(kJarvisJudiceNinke)         \
  X(kStucki)                    \
  X(kBurkes)                    \
  X(kSierraTwoRow)              \
  X(kStevensonArce)

// The error rows carry margins of this many entries on both sides.
inline constexpr int32_t kErrorRowMargin = 3;
inline constexpr int32_t kMaxRowsBelow = 3;

#define RX_DIFFUSION_SCHEME_CHECKS(scheme)              \
  static_assert(WeightSum(scheme) == scheme.divisor);   \
  static_assert(ColumnReach(scheme) <= kErrorRowMargin); \
  static_assert(scheme.rowsBelow <= kMaxRowsBelow);
RX_DIFFUSION_SCHEMES(RX_DIFFUSION_SCHEME_CHECKS)
#undef RX_DIFFUSION_SCHEME_CHECKS
static_assert(StoredShareIndex(kSierraTwoRow) == 2);  // row 1, column 0

}  // namespace rx::dither
