// The fast row pass of the error-diffusion exports: the same images as the plain
// pass in diffusion_dither.cpp, with the row work rearranged.
//
// After every move-up the plain pass leaves E(K-1) and EK equal, so one buffer
// holds both: per channel K buffers B0 ... B(K-1) stand for E0 ... EK, with EK
// the same as B(K-1). The rows below are then computed straight into their
// moved-up places (new B(i-1) from old Bi, the farthest in place), which does
// away with the row copies. The kernel reads the source pixels (their grey for
// 1-bit targets) itself, so no plane is unpacked and E0 is never written.
#pragma once

#include <algorithm>
#include <cstdint>

#include "dither/diffusion_scheme.h"
#include "dither/dither_frame.h"
#include "dither/fast_diffusion_kernels.h"
#include "dither/row_entries.h"

namespace rx::dither {

// Rows E1 ... EK of one channel from its row's errors, written one row up:
// buffers[i - 1] gets new Ei from old Ei (buffers[i], or buffers[K - 1] for EK).
template <const DiffusionScheme& S, DiffusionMode M>
void SpreadIntoMovedRows(const int16_t* errors, int16_t* const* buffers, int32_t width,
                         bool narrow) {
  constexpr int32_t K = S.rowsBelow;
  const int16_t* old[kMaxRowsBelow];
  for (int32_t i = 1; i <= K; ++i) old[i - 1] = buffers[std::min(i, K - 1)];
  SpreadBelow<S, M>(errors, old, buffers, width, narrow);
}

template <const DiffusionScheme& S, DiffusionMode M>
void FastDiffusionRows(DitherJob& job) {
  constexpr int32_t K = S.rowsBelow;
  const int channels = job.channels();
  const int32_t width = job.width();
  const int32_t height = job.height();
  const uint16_t depth = job.sourceDepth();
  // The first columns of E1 ... EK start every row at 0 (see the plain pass);
  // only the image's columns matter here.
  const int32_t cleared = std::min<int32_t>(6, width);

  // Per channel the K buffers, then the scratch row of the row's errors (the
  // ErrorRows block holds K + 1 rows per channel, margins zero).
  int16_t* buffers[kPlaneCount][kMaxRowsBelow];
  int16_t* errors[kPlaneCount];
  for (int c = 0; c < channels; ++c) {
    for (int32_t i = 0; i < K; ++i) buffers[c][i] = job.errorRow(c, i);
    errors[c] = job.errorRow(c, K);
  }

  for (int32_t r = 0; r < height; ++r) {
    const uint8_t* source = job.sourceRow(r);
    const SourcePalette& palette = job.palette();
    bool narrow = true;
    // The channels' source values are read by the walk itself.
    auto walkGrey = [&](const auto* entries) {
      uint8_t* out[1] = {job.outputRow(0, r)};
      narrow = BilevelAlongRow<S, 1>(entries, errors, out, width);
    };
    auto walkColour = [&](const auto* entries) {
      if (job.bits() == 4) {
        uint8_t* out[kPlaneCount] = {job.outputRow(kRed, r), job.outputRow(kGreen, r),
                                     job.outputRow(kBlue, r)};
        narrow = BilevelAlongRow<S, kPlaneCount>(entries, errors, out, width);
      } else {
        narrow = Rgb332AlongRow<S>(entries, errors, job.outputRow(0, r), width);
      }
    };
    const int16_t* e0[kPlaneCount] = {};
    for (int c = 0; c < channels; ++c) e0[c] = buffers[c][0];
    if (job.bits() == 1) {
      if (depth == 24) {
        const Bgr24GreyEntries entries[1] = {{e0[0], source}};
        walkGrey(entries);
      } else if (depth == 8) {
        const Palette8Entries entries[1] = {{e0[0], source, palette.grey.data()}};
        walkGrey(entries);
      } else {
        const Palette4Entries entries[1] = {{e0[0], source, palette.grey.data()}};
        walkGrey(entries);
      }
    } else if (depth == 24) {
      // Planes in the order red, green, blue; pixels stored blue, green, red.
      const Bgr24Entries entries[kPlaneCount] = {
          {e0[kRed], source + 2}, {e0[kGreen], source + 1}, {e0[kBlue], source}};
      walkColour(entries);
    } else if (depth == 8) {
      const Palette8Entries entries[kPlaneCount] = {{e0[kRed], source, palette.red.data()},
                                                    {e0[kGreen], source, palette.green.data()},
                                                    {e0[kBlue], source, palette.blue.data()}};
      walkColour(entries);
    } else {
      const Palette4Entries entries[kPlaneCount] = {{e0[kRed], source, palette.red.data()},
                                                    {e0[kGreen], source, palette.green.data()},
                                                    {e0[kBlue], source, palette.blue.data()}};
      walkColour(entries);
    }
    for (int c = 0; c < channels; ++c) {
      if constexpr (S.clearsLeadingColumns) {
        // Old E1 ... EK; with K = 1 that is B0, whose entries the walk has read.
        for (int32_t i = K == 1 ? 0 : 1; i < K; ++i)
          std::fill_n(buffers[c][i], cleared, int16_t{0});
      }
      SpreadIntoMovedRows<S, M>(errors[c], buffers[c], width, narrow);
    }
  }
}

}  // namespace rx::dither
