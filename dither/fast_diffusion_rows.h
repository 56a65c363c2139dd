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
// the lower row follows the upper one a little more than a chunk of columns
// behind, far enough for the entries it reads to be final, and the two walks
// share one loop.
#pragma once

#include <algorithm>
#include <cstdint>

#include "dither/diffusion_scheme.h"
#include "dither/dither_frame.h"
#include "dither/fast_diffusion_kernels.h"
#include "dither/row_entries.h"

namespace rx::dither {

// Per channel the K buffers B0 ... B(K-1), and the old row each row below is
// computed from (buffers[i], or buffers[K - 1] for EK).
template <const DiffusionScheme& S>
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
    SpreadBelow<S, M>(errors, old, buffers, y0, y1, narrow);
  }
};

// One grey row, or one colour row, with the channels' entries read from the
// source by the walk.
template <const DiffusionScheme& S, DiffusionMode M, class Entries>
void GreyRow(const Entries& entries, MovedRows<S>& rows, int16_t* scratch, uint8_t* out,
             int32_t width) {
  int16_t* scratchRows[1] = {scratch};
  uint8_t* outRows[1] = {out};
  const bool narrow = BilevelAlongRow<S, 1>(&entries, scratchRows, outRows, width);
  rows.ClearLeadingColumns(width);
  rows.template Spread<M>(scratch, 0, width, narrow);
}

// Columns per step of the two-row walk; a multiple of 8.
inline constexpr int32_t kRowPairStep = 128;

// One row of a pair: its walker and how far it has got.
template <const DiffusionScheme& S, class Entries>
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
  void Advance(int32_t to, MovedRows<S>& rows, int32_t width) {
    SettleBilevelRow(scratch, out, walked, to);
    if (walked == 0) rows.ClearLeadingColumns(width);
    walked = to;
    const int32_t final = walked == width ? width : std::max(0, walked - kRightReach<S>);
    if (final > spread) rows.template Spread<M>(scratch, spread, final, walker.narrow());
    spread = final;
  }
};

// Two grey rows: the upper one's entries read the buffers as they are; the
// lower one's read them as the upper row's spread leaves them, two steps later.
template <const DiffusionScheme& S, DiffusionMode M, class Entries>
void GreyRowPair(const Entries& upperEntries, const Entries& lowerEntries, MovedRows<S>& rows,
                 int16_t* upperScratch, int16_t* lowerScratch, uint8_t* upperOut,
                 uint8_t* lowerOut, int32_t width) {
  static_assert(kRowPairStep > kRightReach<S>);
  PairedRow<S, Entries> upper(upperEntries, upperScratch, upperOut, width);
  PairedRow<S, Entries> lower(lowerEntries, lowerScratch, lowerOut, width);
  constexpr int32_t kLag = 2 * kRowPairStep;
  for (int32_t u = 0; lower.walked < width; u += kRowPairStep) {
    const int32_t l = u - kLag;
    const int32_t uEnd = std::min(width, u + kRowPairStep);
    const int32_t lEnd = std::min(width, l + kRowPairStep);
    if (l >= 0 && uEnd < width) {
      // Both steps whole, each followed by a pixel of its row.
      WalkTogether(upper.walker, u, lower.walker, l, kRowPairStep);
    } else {
      if (u < width) upper.walker.Walk(u, uEnd);
      if (l >= 0) lower.walker.Walk(l, lEnd);
    }
    if (u < width) upper.template Advance<M>(uEnd, rows, width);
    if (l >= 0) lower.template Advance<M>(lEnd, rows, width);
  }
}

template <const DiffusionScheme& S, DiffusionMode M, class MakeEntries>
void GreyRows(DitherJob& job, MakeEntries entriesOf) {
  const int32_t width = job.width();
  const int32_t height = job.height();
  MovedRows<S> rows(job, 0);
  int16_t* scratch[2] = {job.errorRow(0, S.rowsBelow), job.errorRow(0, S.rowsBelow + 1)};
  int32_t r = 0;
  for (; r + 1 < height; r += 2)
    GreyRowPair<S, M>(entriesOf(r, rows.e0()), entriesOf(r + 1, rows.e0()), rows, scratch[0],
                      scratch[1], job.outputRow(0, r), job.outputRow(0, r + 1), width);
  if (r < height) GreyRow<S, M>(entriesOf(r, rows.e0()), rows, scratch[0], job.outputRow(0, r), width);
}

template <const DiffusionScheme& S, DiffusionMode M>
void FastDiffusionRows(DitherJob& job) {
  const int32_t width = job.width();
  const int32_t height = job.height();
  const uint16_t depth = job.sourceDepth();
  const SourcePalette& palette = job.palette();

  if (job.bits() == 1) {
    if (depth == 24) {
      GreyRows<S, M>(job, [&](int32_t r, const int16_t* e0) {
        return Bgr24GreyEntries{e0, job.sourceRow(r)};
      });
    } else if (depth == 8) {
      GreyRows<S, M>(job, [&](int32_t r, const int16_t* e0) {
        return Palette8Entries{e0, job.sourceRow(r), palette.grey.data()};
      });
    } else {
      GreyRows<S, M>(job, [&](int32_t r, const int16_t* e0) {
        return Palette4Entries{e0, job.sourceRow(r), palette.grey.data()};
      });
    }
    return;
  }

  MovedRows<S> rows[kPlaneCount] = {MovedRows<S>(job, kRed), MovedRows<S>(job, kGreen),
                                    MovedRows<S>(job, kBlue)};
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
        narrow = BilevelAlongRow<S, kPlaneCount>(entries, scratch, out, width);
      } else {
        narrow = Rgb332AlongRow<S>(entries, scratch, job.outputRow(0, r), width);
      }
    };
    if (depth == 24) {
      // Planes in the order red, green, blue; pixels stored blue, green, red.
      const Bgr24Entries entries[kPlaneCount] = {
          {rows[kRed].e0(), source + 2}, {rows[kGreen].e0(), source + 1}, {rows[kBlue].e0(), source}};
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
