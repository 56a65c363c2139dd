// The fast row pass of the error-diffusion exports: the same images as the plain
// pass in diffusion_dither.cpp, with the row work rearranged.
//
// After every move-up the plain pass leaves E(K-1) and EK equal, so one buffer
// holds both: per channel K buffers B0 ... B(K-1) stand for E0 ... EK, with EK
// the same as B(K-1). The rows below are then computed straight into their
// moved-up places (new B(i-1) from old Bi, the farthest in place), which does
// away with the row copies. The kernel reads the source pixels (their grey for
// 1-bit targets) itself, so no plane is unpacked and E0 is never written.
//
// A 1-bit target has a single chain of pixels per row, so two rows go at once:
// each row follows the one before it at least two steps of columns behind, far
// enough for the entries it reads to be final, and the two walks share one loop.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>

#include "dither/diffusion_scheme.h"
#include "dither/dither_frame.h"
#include "dither/fast/fast_diffusion_kernels.h"
#include "dither/fast/row_entries.h"

namespace rx::dither {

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
    Passes::template SpreadBelow<S, M>(errors, old, buffers, y0, y1, narrow);
  }
};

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

// The grey rows in storage order, two at a time: each row starts once the row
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

template <const DiffusionScheme& S, DiffusionMode M, class Passes>
void FastDiffusionRows(DitherJob& job) {
  const int32_t width = job.width();
  const int32_t height = job.height();
  const uint16_t depth = job.sourceDepth();
  const SourcePalette& palette = job.palette();

  if (job.bits() == 1) {
    if (depth == 24) {
      GreyRows<S, M, Passes>(job, [&](int32_t r, const int16_t* e0) {
        return Bgr24GreyEntries{e0, job.sourceRow(r)};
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

}  // namespace rx::dither
