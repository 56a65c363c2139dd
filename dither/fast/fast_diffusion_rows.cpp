// The fast row passes of the error-diffusion exports. The row kernels are split
// for speed into passes that give the same bits as BilevelRowKernel and
// Rgb332RowKernel:
//
// 1. Along the row (RowWalker): each pixel's value. Only the shares into the
//    current row feed the next pixel, so the walk carries just those, looks them
//    up by value (share_tables.h) and writes the values to a scratch row.
//    Several walks (channels, or rows) share one loop, so their chains overlap.
// 2. Settling (settle_rows.h): the outputs follow from the values, and each
//    value becomes its error in place.
// 3. Below the row (spread_below.h): the entries of E1 ... EK from the errors.
//
// Passes 2 and 3 have a baseline and an AVX2 build, which the passes here take
// as a template argument (BaselinePasses, Avx2Passes). The walk is a chain of
// scalar loads that wider registers do not shorten, so this file has one build,
// the baseline; the AVX2 row pass differs only in the builds it calls.
//
// After every move-up the plain pass leaves E(K-1) and EK equal, so one buffer
// holds both: per channel K buffers B0 ... B(K-1) stand for E0 ... EK, with EK
// the same as B(K-1). The rows below are then computed straight into their
// moved-up places (new B(i-1) from old Bi, the farthest in place), which does
// away with the row copies. The kernel reads the source pixels (their grey for
// 1-bit targets) itself, so no plane is unpacked and E0 is never written.
//
// A 1-bit target has a single chain of pixels per row, so several rows go at
// once: each row follows the one before it a lag of columns behind, far enough
// for the entries it reads to be final, and their walks share one loop. Where
// the entries take table lookups two rows go together, the lookups inside the
// walk; from a grey-ramp source, whose entries are formed a vector at a time
// ahead of each step, up to four (GreyWave).
#include "dither/fast/fast_diffusion_rows.h"

#include <algorithm>
#include <array>
#include <optional>
#include <type_traits>
#include <utility>

#include "dither/fast/settle_rows.h"
#include "dither/fast/share_tables.h"
#include "dither/fast/spread_below.h"

namespace rx::dither {

// The pieces of the passes, in a namespace of their own rather than an anonymous
// one: with internal linkage GCC inlines the walks into the row loop otherwise,
// and the 1-bit passes run about 2 % more instructions.
namespace diffusion_rows {

// (30 R + 59 G + 11 B) / 100 by tables: the three products, and the division as
// a multiplication and a shift, exact for every sum of the products.
struct GreyTables {
  std::array<uint32_t, 256> red{}, green{}, blue{};
};
inline constexpr GreyTables kGreyTables = [] {
  GreyTables t;
  for (uint32_t v = 0; v < 256; ++v) {
    t.red[v] = 30 * v;
    t.green[v] = 59 * v;
    t.blue[v] = 11 * v;
  }
  return t;
}();
inline constexpr uint32_t kHundredthFactor = 5243;  // ceil(2^19 / 100)
inline constexpr uint32_t kHundredthShift = 19;
constexpr uint32_t Hundredth(uint32_t sum) { return (sum * kHundredthFactor) >> kHundredthShift; }
constexpr bool HundredthIsExact() {
  for (uint32_t s = 0; s <= 100 * 255; ++s)
    if (Hundredth(s) != s / 100) return false;
  return true;
}
static_assert(HundredthIsExact());

inline uint32_t GreyByTables(uint32_t red, uint32_t green, uint32_t blue) {
  return Hundredth(kGreyTables.red[red] + kGreyTables.green[green] + kGreyTables.blue[blue]);
}

// E0 plus one component of a 24-bit pixel: `component` points at the row's
// first byte of that component (blue at 0, green at 1, red at 2).
struct Bgr24Entries {
  const int16_t* e0;
  const uint8_t* component;
  intptr_t operator()(intptr_t x) const { return e0[x] + intptr_t{component[3 * x]}; }
};

// E0 plus one component of an 8-bit pixel's colour-table entry.
struct Palette8Entries {
  const int16_t* e0;
  const uint8_t* row;
  const uint8_t* component;  // 256 entries
  intptr_t operator()(intptr_t x) const { return e0[x] + intptr_t{component[row[x]]}; }
};

// E0 plus an 8-bit pixel whose colour table's greys are the identity, as in a
// grey-ramp image: no lookup, so that the entries of a step are formed a vector
// at a time.
struct GreyRamp8Entries {
  const int16_t* e0;
  const uint8_t* row;
  intptr_t operator()(intptr_t x) const { return e0[x] + intptr_t{row[x]}; }
};

// Whether grey[v] is v for every v.
inline bool IsGreyRamp(const std::array<uint8_t, 256>& grey) {
  for (size_t v = 0; v < grey.size(); ++v)
    if (grey[v] != v) return false;
  return true;
}

// E0 plus one component of a 4-bit pixel's colour-table entry (high nibble
// first).
struct Palette4Entries {
  const int16_t* e0;
  const uint8_t* row;
  const uint8_t* component;  // 16 entries used
  intptr_t operator()(intptr_t x) const {
    const uint32_t pair = row[x >> 1];
    return e0[x] + intptr_t{component[(x & 1) ? pair & 0x0Fu : pair >> 4]};
  }
};

// E0 plus the grey of a 24-bit pixel (blue, green, red).
struct Bgr24GreyEntries {
  const int16_t* e0;
  const uint8_t* row;
  intptr_t operator()(intptr_t x) const {
    const uint8_t* p = row + 3 * x;
    return e0[x] + intptr_t(GreyByTables(p[2], p[1], p[0]));
  }
};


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

// ---- The builds of the vectorised passes --------------------------------------------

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
  static void Spread(const int16_t* errors, const int16_t* const* old, int16_t* const* result,
                     int32_t y0, int32_t y1, bool narrow) {
    SpreadBelow<S, M>::Baseline(errors, old, result, y0, y1, narrow);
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
  static void Spread(const int16_t* errors, const int16_t* const* old, int16_t* const* result,
                     int32_t y0, int32_t y1, bool narrow) {
    SpreadBelow<S, M>::Wide(errors, old, result, y0, y1, narrow);
  }
};

template <simd::Level L>
using PassesOf = std::conditional_t<L == simd::Level::kAvx2, Avx2Passes, BaselinePasses>;

// ---- One row of all channels ----------------------------------------------------------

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

// ---- The passes over the frame's rows -------------------------------------------------

// Per channel the K buffers B0 ... B(K-1), and the old row each row below is
// computed from (buffers[i], or buffers[K - 1] for EK).
template <const DiffusionScheme& S, class Passes>
struct MovedRows {
  static constexpr int32_t K = S.rowsBelow;
  int16_t* buffers[kMaxRowsBelow] = {};
  const int16_t* old[kMaxRowsBelow] = {};

  MovedRows(const DitherJob& job, int channel) {
    for (int32_t i = 0; i < K; ++i) buffers[i] = job.errorRow(channel, i);
    for (int32_t i = 1; i <= K; ++i) old[i - 1] = buffers[std::min(i, K - 1)];
  }
  const int16_t* e0() const { return buffers[0]; }

  // The first columns of E1 ... EK start every row at 0 (see the plain pass):
  // old E1 ... EK, which with K = 1 is B0, so only once the walk has read it.
  void ClearLeadingColumns(int32_t width) {
    if constexpr (S.clearsLeadingColumns) {
      const int32_t cleared = std::min<int32_t>(6, width);
      for (int32_t i = K == 1 ? 0 : 1; i < K; ++i) std::fill_n(buffers[i], cleared, int16_t{0});
    }
  }
  template <DiffusionMode M>
  void Spread(const int16_t* errors, int32_t y0, int32_t y1, bool narrow) {
    Passes::template Spread<S, M>(errors, old, buffers, y0, y1, narrow);
  }
};

// ---- The 1-bit rows in pairs --------------------------------------------------------

// Columns per step of the two-row walk; a multiple of 8.
inline constexpr int32_t kRowPairStep = 128;

// One row of a pair: its walker and how far it has got.
template <const DiffusionScheme& S, class Passes, class Entries>
struct PairedRow {
  RowWalker<S, Quantizer::kBilevel, Entries> walker;
  int16_t* scratch;
  uint8_t* out;
  int32_t walked = 0;  // columns walked and settled
  int32_t spread = 0;  // columns of the rows below written

  PairedRow(const Entries& entries, int16_t* scratchRow, uint8_t* outRow, int32_t width)
      : walker(entries, scratchRow, width), scratch(scratchRow), out(outRow) {}

  // Settles what the walk has reached and spreads the entries below that are
  // final by now.
  template <DiffusionMode M>
  void Advance(int32_t to, MovedRows<S, Passes>& rows, int32_t width) {
    Passes::SettleBilevel(scratch, out, walked, to);
    if (walked == 0) rows.ClearLeadingColumns(width);
    walked = to;
    const int32_t final = walked == width ? width : std::max(0, walked - kRightReach<S>);
    if (final > spread) rows.template Spread<M>(scratch, spread, final, walker.narrow());
    spread = final;
  }
};

// The grey rows in storage order, two at a time, for entries that take lookups
// in the source's colour table or the grey tables (in the walk they cost
// nothing, hidden behind the chain's loads): each row starts once the row
// before it is two steps ahead, walks in step with it, and takes the lead when
// that row is done. A row's entries read B0 as the rows before it have left it:
// two steps ahead, the row before has written every entry of B0 the row reads.
template <const DiffusionScheme& S, DiffusionMode M, class Passes, class MakeEntries>
void GreyRows(DitherJob& job, MakeEntries entriesOf) {
  static_assert(kRowPairStep > kRightReach<S>);
  constexpr int32_t kLag = 2 * kRowPairStep;
  const int32_t width = job.width();
  const int32_t height = job.height();
  MovedRows<S, Passes> rows(job, 0);
  // Two rows are in flight at most; they alternate between two scratch rows.
  int16_t* scratch[2] = {job.errorRow(0, S.rowsBelow), job.errorRow(0, S.rowsBelow + 1)};
  using Row = PairedRow<S, Passes, decltype(entriesOf(0, rows.e0()))>;
  std::optional<Row> lead, trail;
  int32_t next = 0;
  auto start = [&](std::optional<Row>& slot) {
    slot.emplace(entriesOf(next, rows.e0()), scratch[next % 2], job.outputRow(0, next), width);
    ++next;
  };
  if (height > 0) start(lead);
  while (lead) {
    if (!trail && next < height && lead->walked >= kLag) start(trail);
    const int32_t leadFrom = lead->walked;
    const int32_t leadTo = std::min(width, leadFrom + kRowPairStep);
    if (trail) {
      const int32_t trailFrom = trail->walked;
      const int32_t trailTo = std::min(width, trailFrom + kRowPairStep);
      if (leadTo < width && trailTo < width) {
        // Both steps whole, each followed by a pixel of its row.
        WalkTogether(lead->walker, leadFrom, trail->walker, trailFrom, kRowPairStep);
      } else {
        lead->walker.Walk(leadFrom, leadTo);
        trail->walker.Walk(trailFrom, trailTo);
      }
      lead->template Advance<M>(leadTo, rows, width);
      trail->template Advance<M>(trailTo, rows, width);
    } else {
      lead->walker.Walk(leadFrom, leadTo);
      lead->template Advance<M>(leadTo, rows, width);
    }
    if (lead->walked == width) {
      lead = trail;
      trail.reset();
      // A row narrower than the lag never had a follower.
      if (!lead && next < height) start(lead);
    }
  }
}


// ---- The 1-bit wavefront --------------------------------------------------------------

// One channel's walk along a row whose entries are in its values row already:
// the walk reads each pixel's entry where it then writes the pixel's value, so
// that per row it keeps no more than its carries and one pointer in registers,
// and several rows fit in one loop. The 16-bit entries agree with the plain sums
// modulo 2^16 and are their own value wherever a value lies inside the tables,
// so the values are those of ChannelWalk.
template <const DiffusionScheme& S, Quantizer Q>
struct FilledWalk {
  static_assert(CurrentRowReachesTwo(S));
  static constexpr int32_t kNextWeight = WeightAt(S, 0, 1);
  static constexpr int32_t kAfterWeight = WeightAt(S, 0, 2);
  static constexpr const ShareTable& kNext = kShareTable<kNextWeight, S.divisor, Q>;
  static constexpr const ShareTable& kAfter = kShareTable<kAfterWeight, S.divisor, Q>;

  intptr_t next = 0;    // what x - 1 sent to x
  intptr_t before = 0;  // what x - 2 sent to x
  intptr_t after = 0;   // what x - 1 sent to x + 1

  // Pixel x, whose entry lies `entryOffset` entries past `value`, where its
  // 16-bit value goes; `nextTable` is the table of the share one column on.
  // Clears `narrow` when the value lies outside the tables. As in
  // ChannelWalk::Step, the chain from pixel to pixel is the one load of the next
  // share, addressed from the rest of the value.
  [[gnu::always_inline]] void Step(int16_t* value, intptr_t entryOffset, uintptr_t nextTable,
                                   bool& narrow) {
    const intptr_t entry = value[entryOffset];
    const intptr_t rest = kAfterWeight != 0 ? entry + before : entry;
    const intptr_t v = kNextWeight != 0 ? rest + next : rest;
    if (InTable(v)) [[likely]] {
      *value = static_cast<int16_t>(v);
      if constexpr (kNextWeight != 0) {
        uintptr_t row = nextTable + static_cast<uintptr_t>(rest - kTableLow) * sizeof(intptr_t);
        asm("" : "+r"(row));
        next = *reinterpret_cast<const intptr_t*>(row +
                                                  static_cast<uintptr_t>(next) * sizeof(intptr_t));
      }
      if constexpr (kAfterWeight != 0) {
        before = after;
        after = kAfter[size_t(v - kTableLow)];
      }
    } else {
      const Outcome o = Outside(v);
      *value = o.value;
      next = o.toNext;
      if constexpr (kAfterWeight != 0) {
        before = after;
        after = o.toAfter;
      }
      narrow = false;
    }
  }

  // A value outside the tables: its 16-bit value and its shares the plain way,
  // out of line so that the loop keeps the walks in registers.
  struct Outcome {
    int16_t value;
    int32_t toNext;
    int32_t toAfter;
  };
  [[gnu::noinline]] static Outcome Outside(intptr_t sum) {
    const int32_t v = static_cast<int16_t>(sum);
    const int32_t e = ErrorOf<Q>(v);
    return {static_cast<int16_t>(v), kNextWeight * e / S.divisor, kAfterWeight * e / S.divisor};
  }
};

// n pixels of each of N walks in one loop, pixel by pixel, so that their chains
// overlap: walk j from starts[j] on, its entries `entryOffset` entries further
// on. The entries are not read from the values row itself: a load from the
// bytes just after a store still in flight waits for the store on some
// processors, which would put the store on every pixel's chain. Clears
// `narrow` when any value lies outside the tables (a wide spread is right for
// narrow errors too).
template <size_t N, class Walk>
[[gnu::noinline]] void WalkFilled(Walk* const* walks, int16_t* const* starts, intptr_t entryOffset,
                                  intptr_t n, bool& narrow) {
  static_assert(N >= 1 && N <= 4);
  // Named copies rather than an array, which the compiler would keep in memory,
  // carries and all.
  Walk w0 = *walks[0], w1, w2, w3;
  int16_t* p0 = starts[0];
  int16_t *p1 = nullptr, *p2 = nullptr, *p3 = nullptr;
  if constexpr (N > 1) w1 = *walks[1], p1 = starts[1];
  if constexpr (N > 2) w2 = *walks[2], p2 = starts[2];
  if constexpr (N > 3) w3 = *walks[3], p3 = starts[3];
  // The table's address in a register: one instruction less per pixel than
  // forming it again for every lookup.
  uintptr_t table = reinterpret_cast<uintptr_t>(Walk::kNext.data());
  asm("" : "+r"(table));
  bool inside = true;
  auto pixel = [&](intptr_t x) __attribute__((always_inline)) {
    w0.Step(p0 + x, entryOffset, table, inside);
    if constexpr (N > 1) w1.Step(p1 + x, entryOffset, table, inside);
    if constexpr (N > 2) w2.Step(p2 + x, entryOffset, table, inside);
    if constexpr (N > 3) w3.Step(p3 + x, entryOffset, table, inside);
  };
  intptr_t k = 0;
  for (; k + 8 <= n; k += 8) {
#pragma GCC unroll 8
    for (intptr_t i = 0; i < 8; ++i) pixel(k + i);
  }
  for (; k < n; ++k) pixel(k);
  *walks[0] = w0;
  if constexpr (N > 1) *walks[1] = w1;
  if constexpr (N > 2) *walks[2] = w2;
  if constexpr (N > 3) *walks[3] = w3;
  narrow = narrow && inside;
}

// Columns per step of the wavefront (a multiple of 8), and how far each row
// trails the one before it: far enough that every entry of B0 it reads in a
// step has been spread by the row before, which at the step's start has walked
// a lag past the trailing row and spread all but kRightReach of it.
inline constexpr int32_t kWaveStep = 64;
inline constexpr int32_t kWaveLag = 2 * kWaveStep;

// Rows in flight: as many as keep every walk's carries and pointer in registers
// (a scheme with shares two columns on carries three values, one only one).
template <const DiffusionScheme& S>
inline constexpr size_t kWaveRows = WeightAt(S, 0, 2) != 0 ? 3 : 4;

// One row of the wavefront: its walk, its entries and how far it has got.
template <const DiffusionScheme& S, class Passes, class Entries>
struct WaveRow {
  FilledWalk<S, Quantizer::kBilevel> walk;
  Entries entries;
  int16_t* values;       // values, then errors
  intptr_t entryOffset;  // from a column of `values` to its entry
  uint8_t* out;
  int32_t walked = 0;  // columns walked and settled
  int32_t spread = 0;  // columns of the rows below written
  bool narrow = true;

  WaveRow(const Entries& e, int16_t* valuesRow, intptr_t toEntries, uint8_t* outRow)
      : entries(e), values(valuesRow), entryOffset(toEntries), out(outRow) {}

  // The entries of columns walked ... to - 1, read when the step starts: the
  // row before has spread them by then.
  void Fill(int32_t to) {
    int16_t* entryRow = values + entryOffset;
    for (int32_t x = walked; x < to; ++x) entryRow[x] = static_cast<int16_t>(entries(x));
  }

  // Settles what the walk has reached and spreads the entries below that are
  // final by now.
  template <DiffusionMode M>
  void Advance(int32_t to, MovedRows<S, Passes>& rows, int32_t width) {
    Passes::SettleBilevel(values, out, walked, to);
    if (walked == 0) rows.ClearLeadingColumns(width);
    walked = to;
    const int32_t final = walked == width ? width : std::max(0, walked - kRightReach<S>);
    if (final > spread) rows.template Spread<M>(values, spread, final, narrow);
    spread = final;
  }
};

// n columns of the first `count` rows of the wave (at most R) in one loop, from
// `skip` columns past what each has walked. Every row's entries lie the same
// distance from its values.
template <size_t R, class Row>
void WalkWave(Row* const* wave, size_t count, int32_t skip, intptr_t n) {
  if (n <= 0 || count == 0) return;
  using Walk = decltype(wave[0]->walk);
  Walk* walks[R];
  int16_t* starts[R];
  for (size_t j = 0; j < count; ++j) {
    walks[j] = &wave[j]->walk;
    starts[j] = wave[j]->values + wave[j]->walked + skip;
  }
  const intptr_t entryOffset = wave[0]->entryOffset;
  bool narrow = true;
  [&]<size_t... I>(std::index_sequence<I...>) {
    ((count == I + 1 ? WalkFilled<I + 1>(walks, starts, entryOffset, n, narrow) : void()), ...);
  }(std::make_index_sequence<R>{});
  if (!narrow)
    for (size_t j = 0; j < count; ++j) wave[j]->narrow = false;
}

// The grey rows in storage order as a wavefront, for entries formed a vector at
// a time (GreyRamp8Entries): up to R rows at once, each starting once the row
// before it is a lag ahead and stepping with it, so that R chains overlap in
// one loop. A row's entries read B0 as the rows before it
// have left it: a lag behind, the row before has written every entry of B0 the
// row reads, and the rows further ahead are past them too.
template <const DiffusionScheme& S, DiffusionMode M, class Passes, class MakeEntries>
void GreyWave(DitherJob& job, MakeEntries entriesOf) {
  static_assert(kWaveLag - kWaveStep >= kRightReach<S>);
  constexpr size_t R = kWaveRows<S>;
  static_assert(2 * int32_t(R) <= kFastDiffusionErrorRows<S> - S.rowsBelow);
  const int32_t width = job.width();
  const int32_t height = job.height();
  MovedRows<S, Passes> rows(job, 0);
  // Each row in flight has its own values row, row r number r % R, and its
  // entries row, number R + r % R.
  int16_t* scratch[R];
  for (size_t j = 0; j < R; ++j) scratch[j] = job.errorRow(0, S.rowsBelow + int32_t(j));
  const intptr_t entryOffset = job.errorRow(0, S.rowsBelow + int32_t(R)) - scratch[0];
  using Row = WaveRow<S, Passes, decltype(entriesOf(0, rows.e0()))>;
  std::optional<Row> slots[R];  // by row number modulo R
  Row* wave[R];                 // the rows in flight, the lead first
  size_t count = 0;
  int32_t next = 0;
  auto start = [&] {
    std::optional<Row>& slot = slots[size_t(next) % R];
    slot.emplace(entriesOf(next, rows.e0()), scratch[size_t(next) % R], entryOffset,
                 job.outputRow(0, next));
    wave[count++] = &*slot;
    ++next;
  };
  if (height > 0) start();
  while (count > 0) {
    if (count < R && next < height && wave[count - 1]->walked >= kWaveLag) start();
    // Only the lead can reach the end of its row within a step: every other
    // row is a lag behind the one before it.
    const int32_t leadStep = std::min(kWaveStep, width - wave[0]->walked);
    for (size_t j = 0; j < count; ++j)
      wave[j]->Fill(wave[j]->walked + (j == 0 ? leadStep : kWaveStep));
    WalkWave<R>(wave, count, 0, leadStep);
    if (leadStep < kWaveStep) WalkWave<R>(wave + 1, count - 1, leadStep, kWaveStep - leadStep);
    for (size_t j = 0; j < count; ++j)
      wave[j]->template Advance<M>(wave[j]->walked + (j == 0 ? leadStep : kWaveStep), rows, width);
    if (wave[0]->walked == width) {
      for (size_t j = 1; j < count; ++j) wave[j - 1] = wave[j];
      --count;
      // A row narrower than the lag never had a follower.
      if (count == 0 && next < height) start();
    }
  }
}

template <const DiffusionScheme& S, DiffusionMode M, class Passes>
void RowsOfJob(DitherJob& job) {
  const int32_t width = job.width();
  const int32_t height = job.height();
  const uint16_t depth = job.sourceDepth();
  const SourcePalette& palette = job.palette();

  if (job.bits() == 1) {
    if (depth == 24) {
      GreyRows<S, M, Passes>(job, [&](int32_t r, const int16_t* e0) {
        return Bgr24GreyEntries{e0, job.sourceRow(r)};
      });
    } else if (depth == 8 && IsGreyRamp(palette.grey)) {
      GreyWave<S, M, Passes>(job, [&](int32_t r, const int16_t* e0) {
        return GreyRamp8Entries{e0, job.sourceRow(r)};
      });
    } else if (depth == 8) {
      GreyRows<S, M, Passes>(job, [&](int32_t r, const int16_t* e0) {
        return Palette8Entries{e0, job.sourceRow(r), palette.grey.data()};
      });
    } else {
      GreyRows<S, M, Passes>(job, [&](int32_t r, const int16_t* e0) {
        return Palette4Entries{e0, job.sourceRow(r), palette.grey.data()};
      });
    }
    return;
  }

  using Rows = MovedRows<S, Passes>;
  Rows rows[kPlaneCount] = {Rows(job, kRed), Rows(job, kGreen), Rows(job, kBlue)};
  int16_t* scratch[kPlaneCount] = {job.errorRow(kRed, S.rowsBelow),
                                   job.errorRow(kGreen, S.rowsBelow),
                                   job.errorRow(kBlue, S.rowsBelow)};
  for (int32_t r = 0; r < height; ++r) {
    const uint8_t* source = job.sourceRow(r);
    bool narrow = true;
    auto walk = [&](const auto* entries) {
      if (job.bits() == 4) {
        uint8_t* out[kPlaneCount] = {job.outputRow(kRed, r), job.outputRow(kGreen, r),
                                     job.outputRow(kBlue, r)};
        narrow = BilevelAlongRow<S, kPlaneCount, Passes>(entries, scratch, out, width);
      } else {
        narrow = Rgb332AlongRow<S, Passes>(entries, scratch, job.outputRow(0, r), width);
      }
    };
    if (depth == 24) {
      // Planes in the order red, green, blue; pixels stored blue, green, red.
      const Bgr24Entries entries[kPlaneCount] = {{rows[kRed].e0(), source + 2},
                                                 {rows[kGreen].e0(), source + 1},
                                                 {rows[kBlue].e0(), source}};
      walk(entries);
    } else if (depth == 8) {
      const Palette8Entries entries[kPlaneCount] = {
          {rows[kRed].e0(), source, palette.red.data()},
          {rows[kGreen].e0(), source, palette.green.data()},
          {rows[kBlue].e0(), source, palette.blue.data()}};
      walk(entries);
    } else {
      const Palette4Entries entries[kPlaneCount] = {
          {rows[kRed].e0(), source, palette.red.data()},
          {rows[kGreen].e0(), source, palette.green.data()},
          {rows[kBlue].e0(), source, palette.blue.data()}};
      walk(entries);
    }
    for (int c = 0; c < kPlaneCount; ++c) {
      rows[c].ClearLeadingColumns(width);
      rows[c].template Spread<M>(scratch[c], 0, width, narrow);
    }
  }
}

}  // namespace diffusion_rows

template <const DiffusionScheme& S, DiffusionMode M, simd::Level L>
void FastDiffusionRows(DitherJob& job) {
  diffusion_rows::RowsOfJob<S, M, diffusion_rows::PassesOf<L>>(job);
}

template <const DiffusionScheme& S, DiffusionMode M, size_t N, simd::Level L>
void FastBilevelRowKernel(int16_t* const* const* channelRows, int16_t* const* errors,
                          uint8_t* const* out, int32_t width) {
  using Passes = diffusion_rows::PassesOf<L>;
  bool narrow = true;
  if constexpr (N == 1) {
    // One channel goes the way of the wavefront's rows: the entries copied to
    // the values row first, walked in place (correct, if slower than a row of
    // their own), then settled.
    using Walk = diffusion_rows::FilledWalk<S, Quantizer::kBilevel>;
    std::copy_n(channelRows[0][0], width, errors[0]);
    Walk walk;
    Walk* walks[1] = {&walk};
    diffusion_rows::WalkFilled<1>(walks, errors, 0, width, narrow);
    Passes::SettleBilevel(errors[0], out[0], 0, width);
  } else {
    diffusion_rows::RowEntries entries[N];
    for (size_t c = 0; c < N; ++c) entries[c] = diffusion_rows::RowEntries{channelRows[c][0]};
    narrow = diffusion_rows::BilevelAlongRow<S, N, Passes>(entries, errors, out, width);
  }
  for (size_t c = 0; c < N; ++c)
    Passes::template Spread<S, M>(errors[c], channelRows[c] + 1, channelRows[c] + 1, 0, width,
                                  narrow);
}

template <const DiffusionScheme& S, DiffusionMode M, simd::Level L>
void FastRgb332RowKernel(int16_t* const* red, int16_t* const* green, int16_t* const* blue,
                         int16_t* const* errors, uint8_t* out, int32_t width) {
  using Passes = diffusion_rows::PassesOf<L>;
  const diffusion_rows::RowEntries entries[3] = {{red[0]}, {green[0]}, {blue[0]}};
  const bool narrow = diffusion_rows::Rgb332AlongRow<S, Passes>(entries, errors, out, width);
  Passes::template Spread<S, M>(errors[0], red + 1, red + 1, 0, width, narrow);
  Passes::template Spread<S, M>(errors[1], green + 1, green + 1, 0, width, narrow);
  Passes::template Spread<S, M>(errors[2], blue + 1, blue + 1, 0, width, narrow);
}

// Every scheme and mode the exports use, at both levels.
#define RX_FAST_DIFFUSION_BUILD(scheme, mode, level)                                        \
  template void FastDiffusionRows<scheme, mode, level>(DitherJob&);                         \
  template void FastBilevelRowKernel<scheme, mode, 1, level>(                               \
      int16_t* const* const*, int16_t* const*, uint8_t* const*, int32_t);                   \
  template void FastBilevelRowKernel<scheme, mode, 3, level>(                               \
      int16_t* const* const*, int16_t* const*, uint8_t* const*, int32_t);                   \
  template void FastRgb332RowKernel<scheme, mode, level>(int16_t* const*, int16_t* const*,  \
                                                         int16_t* const*, int16_t* const*,  \
                                                         uint8_t*, int32_t);
#define RX_FAST_DIFFUSION_LEVELS(scheme, mode)                 \
  RX_FAST_DIFFUSION_BUILD(scheme, mode, simd::Level::kBaseline) \
  RX_FAST_DIFFUSION_BUILD(scheme, mode, simd::Level::kAvx2)
#define RX_FAST_DIFFUSION_MODES(scheme)                         \
  RX_FAST_DIFFUSION_LEVELS(scheme, DiffusionMode::kAccumulate) \
  RX_FAST_DIFFUSION_LEVELS(scheme, DiffusionMode::kOverwrite)

RX_DIFFUSION_SCHEMES(RX_FAST_DIFFUSION_MODES)

}  // namespace rx::dither
