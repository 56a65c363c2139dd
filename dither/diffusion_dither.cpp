// The error-diffusion exports: one row pass per scheme and mode over the dither
// frame, and the exports that pick them.
#include <algorithm>
#include <cstring>

#include "dither/diffusion_kernels.h"
#include "dither/diffusion_scheme.h"
#include "dither/dither_frame.h"
#include "dither/fast/fast_diffusion_rows.h"
#include "frame/export_guard.h"
#include "rastellox/rastellox.h"

namespace rx::dither {

namespace {

// Rows in storage order: add the source values into E0, clear the leading
// columns of the rows below, run the kernel, move the rows up.
template <const DiffusionScheme& S, DiffusionMode M>
void DiffusionRows(DitherJob& job) {
  constexpr int32_t K = S.rowsBelow;
  const int channels = job.channels();
  const int32_t width = job.width();
  const int32_t height = job.height();
  const int32_t left = job.leftMargin();
  const size_t rowBytes = static_cast<size_t>(job.errorRowEntries()) * sizeof(int16_t);
  // Columns 0..5, or as many as the row holds: columns from the width on are
  // margin and never read, so clearing them or not changes nothing.
  const int32_t cleared = std::min<int32_t>(6, width + kErrorRowMargin);

  int16_t* rows[kPlaneCount][kRows<S>];
  for (int c = 0; c < channels; ++c)
    for (int32_t i = 0; i <= K; ++i) rows[c][i] = job.errorRow(c, i);

  for (int32_t r = 0; r < height; ++r) {
    for (int c = 0; c < channels; ++c) {
      const uint8_t* plane = job.plane(c);
      int16_t* current = rows[c][0];
      for (int32_t x = 0; x < width; ++x)
        current[x] = static_cast<int16_t>(current[x] + plane[x]);
    }
    if constexpr (S.clearsLeadingColumns) {
      // Columns 0..5 are reached by no stored share of their own row, so they
      // would otherwise carry what the move-up left there. Shares sent two rows
      // down into these columns have moved up into E1 by now and go too.
      for (int c = 0; c < channels; ++c)
        for (int32_t i = 1; i <= K; ++i) std::fill_n(rows[c][i], cleared, int16_t{0});
    }
    if (job.bits() == 8) {
      Rgb332RowKernel<S, M>(rows[kRed], rows[kGreen], rows[kBlue], job.outputRow(0, r), width);
    } else {
      for (int c = 0; c < channels; ++c)
        BilevelRowKernel<S, M>(rows[c], job.outputRow(c, r), width);
    }
    // E0 <- E1, ..., E(K-1) <- EK, EK unchanged: rotate the buffers, then give
    // the freed one (now EK) a copy of E(K-1), margins included.
    for (int c = 0; c < channels; ++c) {
      int16_t* freed = rows[c][0];
      for (int32_t i = 0; i < K; ++i) rows[c][i] = rows[c][i + 1];
      rows[c][K] = freed;
      std::memcpy(rows[c][K] - left, rows[c][K - 1] - left, rowBytes);
    }
    if (r < height - 1) job.UnpackRow(r + 1);
  }
}

// The plain pass keeps per channel E0 ... EK. The fast pass reads the source
// rows itself and keeps K rows for E0 ... EK and scratch rows in the same block
// (fast_diffusion_rows.cpp).
template <const DiffusionScheme& S, DiffusionMode M>
constexpr DitherMethod kDiffusion{
    true,
    {&DiffusionRows<S, M>, {S.rowsBelow + 1, kErrorRowMargin, kErrorRowMargin, false}, true},
    {{&FastDiffusionRows<S, M, simd::Level::kBaseline>,
      {kFastDiffusionErrorRows<S>, kErrorRowMargin, kErrorRowMargin, false},
      false},
     &FastDiffusionRows<S, M, simd::Level::kAvx2>}};

// Floyd-Steinberg and Jarvis-Judice-Ninke accumulate only when asked and only
// for 1- and 4-bit targets; an 8-bit target always overwrites.
bool Accumulates(int bits, int flag) { return flag != 0 && bits != 8; }

HGLOBAL Run(HGLOBAL source, int bits, const DitherMethod& method) {
  return static_cast<HGLOBAL>(RunDitherFrame(static_cast<os::Handle>(source), bits, method));
}

HGLOBAL FloydSteinberg(HGLOBAL source, int bits, int flag) {
  return Run(source, bits,
             Accumulates(bits, flag) ? kDiffusion<kFloydSteinberg, DiffusionMode::kAccumulate>
                                     : kDiffusion<kFloydSteinberg, DiffusionMode::kOverwrite>);
}

HGLOBAL JarvisJudiceNinke(HGLOBAL source, int bits, int flag) {
  return Run(source, bits,
             Accumulates(bits, flag)
                 ? kDiffusion<kJarvisJudiceNinke, DiffusionMode::kAccumulate>
                 : kDiffusion<kJarvisJudiceNinke, DiffusionMode::kOverwrite>);
}

}  // namespace

}  // namespace rx::dither

using rx::dither::DiffusionMode;
using rx::dither::kDiffusion;

extern "C" RX_API HGLOBAL RX_CALL DitherFS4(HGLOBAL hDib, int bits) {
  return rx::GuardFilterExport(nullptr, [&] { return rx::dither::FloydSteinberg(hDib, bits, 0); });
}

extern "C" RX_API HGLOBAL RX_CALL DitherFS4Ex(HGLOBAL hDib, int bits, int flag) {
  return rx::GuardFilterExport(nullptr,
                               [&] { return rx::dither::FloydSteinberg(hDib, bits, flag); });
}

extern "C" RX_API HGLOBAL RX_CALL DitherJJN(HGLOBAL hDib, int bits) {
  return rx::GuardFilterExport(nullptr,
                               [&] { return rx::dither::JarvisJudiceNinke(hDib, bits, 0); });
}

extern "C" RX_API HGLOBAL RX_CALL DitherJJNEx(HGLOBAL hDib, int bits, int flag) {
  return rx::GuardFilterExport(nullptr,
                               [&] { return rx::dither::JarvisJudiceNinke(hDib, bits, flag); });
}

extern "C" RX_API HGLOBAL RX_CALL DitherStucki(HGLOBAL hDib, int bits) {
  return rx::GuardFilterExport(nullptr, [&] {
    return rx::dither::Run(hDib, bits, kDiffusion<rx::dither::kStucki, DiffusionMode::kAccumulate>);
  });
}

extern "C" RX_API HGLOBAL RX_CALL DitherBurkes(HGLOBAL hDib, int bits) {
  return rx::GuardFilterExport(nullptr, [&] {
    return rx::dither::Run(hDib, bits, kDiffusion<rx::dither::kBurkes, DiffusionMode::kAccumulate>);
  });
}

extern "C" RX_API HGLOBAL RX_CALL DitherSierra(HGLOBAL hDib, int bits) {
  return rx::GuardFilterExport(nullptr, [&] {
    return rx::dither::Run(hDib, bits,
                           kDiffusion<rx::dither::kSierraTwoRow, DiffusionMode::kAccumulate>);
  });
}

extern "C" RX_API HGLOBAL RX_CALL DitherSA(HGLOBAL hDib, int bits) {
  return rx::GuardFilterExport(nullptr, [&] {
    return rx::dither::Run(hDib, bits,
                           kDiffusion<rx::dither::kStevensonArce, DiffusionMode::kAccumulate>);
  });
}
