// The fast row passes of the error-diffusion exports: the same images as the
// plain pass in diffusion_dither.cpp, with the row work rearranged (see
// fast_diffusion_rows.cpp). One build per level that has its own: kBaseline,
// and kAvx2, whose settling and spread below the row are AVX2 code.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dither/diffusion_scheme.h"
#include "dither/dither_frame.h"
#include "simd/dispatch.h"

namespace rx::dither {

// Error rows per channel the fast passes work in: B0 ... B(K-1) (E0 ... EK, see
// fast_diffusion_rows.cpp) and a values row and an entries row for each 1-bit
// row in flight.
template <const DiffusionScheme& S>
inline constexpr int32_t kFastDiffusionErrorRows = S.rowsBelow + 8;

// The row pass of the scheme and mode at level L (kBaseline or kAvx2), over
// kFastDiffusionErrorRows<S> error rows per channel.
template <const DiffusionScheme& S, DiffusionMode M, simd::Level L>
void FastDiffusionRows(DitherJob& job);

// The kernels of the pass on the plain row layout, for comparison with
// BilevelRowKernel and Rgb332RowKernel. As BilevelRowKernel for N (1 or 3)
// channels at once (one channel with the walk of the 1-bit wavefront, three
// with that of the 4-bit rows): channelRows[c] holds E0 ... EK of channel c (the rows below
// updated in place), errors[c] a scratch row of width + 2 x kErrorRowMargin
// entries pointing at column 0 (margins zero), out[c] the channel's output plane
// row.
template <const DiffusionScheme& S, DiffusionMode M, size_t N, simd::Level L>
void FastBilevelRowKernel(int16_t* const* const* channelRows, int16_t* const* errors,
                          uint8_t* const* out, int32_t width);

// As Rgb332RowKernel, with a scratch error row per channel as above.
template <const DiffusionScheme& S, DiffusionMode M, simd::Level L>
void FastRgb332RowKernel(int16_t* const* red, int16_t* const* green, int16_t* const* blue,
                         int16_t* const* errors, uint8_t* out, int32_t width);

}  // namespace rx::dither
