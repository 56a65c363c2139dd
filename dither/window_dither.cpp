// The sharp and smooth dithers: the window kernel driven over pairs of rows. Every
// source row is seen twice, first as the bottom row of a window pass (which may
// move intensity into it), then as the top row, when its pixels are finished.
#include <cstring>

#include "dither/dither_frame.h"
#include "dither/fast/fast_window_kernel.h"
#include "dither/window_kernel.h"
#include "frame/export_guard.h"
#include "rastellox/rastellox.h"

namespace rx::dither {

namespace {

// Per channel: error row 0 is the top row T, row 1 the bottom row B, each
// spanning the plane width W plus one entry for the last window.
constexpr int32_t kTop = 0;
constexpr int32_t kBottom = 1;

void LoadPlane(const uint8_t* plane, int16_t* row, int64_t entries) {
  for (int64_t x = 0; x < entries; ++x) row[x] = plane[x];
}

// The kernel over row r of every channel, channel by channel.
template <WindowCarry Carry>
void PlainKernelRows(DitherJob& job, int32_t r) {
  for (int c = 0; c < job.channels(); ++c)
    WindowRowKernel(job.errorRow(c, kTop), job.errorRow(c, kBottom), job.outputRow(c, r),
                    job.width(), Carry);
}

// The kernel over row r of every channel at once, the optimised kernel walking
// the channels together.
template <WindowCarry Carry>
void FastKernelRows(DitherJob& job, int32_t r) {
  const int channels = job.channels();
  int16_t* tops[kPlaneCount];
  int16_t* bottoms[kPlaneCount];
  uint8_t* outs[kPlaneCount];
  for (int c = 0; c < channels; ++c) {
    tops[c] = job.errorRow(c, kTop);
    bottoms[c] = job.errorRow(c, kBottom);
    outs[c] = job.outputRow(c, r);
  }
  if (channels == 1)
    FastWindowRowKernel<Carry, 1>(tops, bottoms, outs, job.width());
  else
    FastWindowRowKernel<Carry, kPlaneCount>(tops, bottoms, outs, job.width());
}

template <void (*KernelRows)(DitherJob&, int32_t)>
void WindowRows(DitherJob& job) {
  const int channels = job.channels();
  const int32_t height = job.height();
  const int64_t planeWidth = job.planeWidth();
  const size_t planeBytes = static_cast<size_t>(planeWidth) * sizeof(int16_t);
  auto top = [&](int c) { return job.errorRow(c, kTop); };
  auto bottom = [&](int c) { return job.errorRow(c, kBottom); };

  // Priming: row 0 paired with itself. Its output is overwritten below; what
  // counts is the intensity it leaves in the copy that becomes the top row.
  for (int c = 0; c < channels; ++c) {
    LoadPlane(job.plane(c), top(c), planeWidth);
    LoadPlane(job.plane(c), bottom(c), planeWidth);
  }
  KernelRows(job, 0);
  for (int c = 0; c < channels; ++c) std::memcpy(top(c), bottom(c), planeBytes);
  if (height > 1) job.UnpackRow(1);

  for (int32_t r = 0; r < height; ++r) {
    // The last row keeps as its bottom the copy of itself made just above.
    if (r < height - 1)
      for (int c = 0; c < channels; ++c) LoadPlane(job.plane(c), bottom(c), planeWidth);
    KernelRows(job, r);
    for (int c = 0; c < channels; ++c) std::memcpy(top(c), bottom(c), planeBytes);
    if (r + 2 < height) job.UnpackRow(r + 2);
  }
}

// Both passes keep the rows T and B per channel and read the unpacked planes;
// the window kernel has no AVX2 build.
template <WindowCarry Carry>
constexpr DitherMethod kWindow{false,
                               {&WindowRows<&PlainKernelRows<Carry>>, {2, 0, 1, true}, true},
                               {{&WindowRows<&FastKernelRows<Carry>>, {2, 0, 1, true}, true},
                                nullptr}};

HGLOBAL Run(HGLOBAL source, int bits, const DitherMethod& method) {
  return static_cast<HGLOBAL>(RunDitherFrame(static_cast<os::Handle>(source), bits, method));
}

}  // namespace

}  // namespace rx::dither

extern "C" RX_API HGLOBAL RX_CALL DitherSharp(HGLOBAL hDib, int bits) {
  return rx::GuardFilterExport(nullptr, [&] {
    return rx::dither::Run(hDib, bits, rx::dither::kWindow<rx::dither::WindowCarry::kHalved>);
  });
}

extern "C" RX_API HGLOBAL RX_CALL DitherSmooth(HGLOBAL hDib, int bits) {
  return rx::GuardFilterExport(nullptr, [&] {
    return rx::dither::Run(hDib, bits, rx::dither::kWindow<rx::dither::WindowCarry::kFull>);
  });
}
