// The frame shared by the per-pixel colour adjustments (hue/saturation, CMYK
// levels, gamma, desaturate, replace colour): check the arguments, copy the
// caller's 24-bit image, optionally ask the user for the parameters and show
// progress, run the adjustment's per-pixel step over the copy while reading the
// untouched source, and hand the copy back. Status goes to lastColorError.
//
// An adjustment supplies:
//   bool ParametersValid() const;                   // on the caller's values
//   DialogOutcome AskUser(ThreadContext&, os::Handle source);
//   int32_t ProgressTotal(int32_t width) const;
//   Step MakeStep() const;                          // once the values are final
// where Step is callable as step(const uint8_t* sourceBgr, uint8_t* resultBgr)
// and either writes the result pixel or leaves the copy's value in place, and
// also has the fast form
//   FastRow<Step> RowAt(simd::Level level) const;      // level >= kBaseline
// whose function writes all 3 × width bytes of a row (a pixel the step leaves
// alone gets the source's bytes) with the same bits. The frame reads the level
// once per call: above plain, it picks the row function once and runs it over
// whole rows, copying everything but the pixels; at the plain level it copies
// the whole block and walks the pixels with the per-pixel step. A Step may also
// have void Prepare(int64_t pixels) or Prepare(int64_t pixels, simd::Level),
// which the frame calls before a fast walk, to build the tables that pay on
// large images.
#pragma once

#include <algorithm>
#include <cstdint>

#include "frame/block.h"
#include "simd/dispatch.h"
#include "frame/parameter_dialog.h"
#include "frame/progress.h"
#include "frame/status_codes.h"
#include "adjust/fast_row.h"
#include "frame/thread_context.h"
#include "frame/ui_mode.h"
#include "platform/os.h"

namespace rx::adjust {

inline constexpr int32_t kColumnsPerTick = 5;

// The caller's image, locked and checked, and a locked byte copy of its whole
// block that becomes the result.
struct WorkingCopy {
  BlockLock source;
  OwnedBlock result;
  BlockLock resultLock;
  int32_t width = 0;
  int32_t height = 0;
  int64_t stride = 0;  // the 24-bit row stride
  const uint8_t* sourceBits = nullptr;
  uint8_t* resultBits = nullptr;
};

// Locks `source`, refuses what the frame does not take and makes the copy.
// False when the call must return null; the status word is then already set
// (0 for an unlockable source, a depth other than 24 or an unlockable copy; 4 for
// a negative width or height and for rows that do not lie inside the block; 1
// when the copy cannot be allocated). With `stepWritesPixels` the pixel bytes of the
// rows are not copied (the caller writes every one of them); the header, colour
// table, row padding and anything after the rows still are.
bool PrepareWorkingCopy(ThreadContext& ctx, os::Handle source, WorkingCopy& copy,
                        bool stepWritesPixels);

// Runs `step` over every pixel in memory order, in bands of kColumnsPerTick
// columns when progress is shown, so that the bar still ticks once per five
// columns and Cancel is seen between them. Each result pixel depends only on its
// own source pixel, so the result equals that of a column-by-column walk.
// False when the user cancelled.
template <class Step>
bool RunSteps(const WorkingCopy& copy, ProgressLoop& loop, const Step& step) {
  const int64_t width = copy.width;
  const int64_t height = copy.height;
  const int64_t band = loop.shown() ? kColumnsPerTick : std::max<int64_t>(width, 1);
  // An image without rows holds no pixel: its columns are not walked (a header
  // can claim two billion of them in a 40-byte block).
  const int64_t columns = height > 0 ? width : 0;
  for (int64_t x0 = 0; x0 < columns; x0 += band) {
    if (!loop.Continue(x0)) break;
    // A Cancel pressed while the tick pumped messages discards the result, so
    // the rest of the work can be skipped at once.
    if (loop.CancelRequested()) break;
    const int64_t x1 = std::min(width, x0 + band);
    for (int64_t row = 0; row < height; ++row) {
      const int64_t offset = row * copy.stride + 3 * x0;
      const uint8_t* in = copy.sourceBits + offset;
      uint8_t* out = copy.resultBits + offset;
      for (int64_t x = x0; x < x1; ++x, in += 3, out += 3) step(in, out);
    }
  }
  return !loop.Cancelled();
}

// The fast walk: the step's Row over whole rows, in memory order. The ticks and
// cancel checks are the column walk's (at columns 0, 5, 10, … when progress is
// shown, once otherwise), with an equal share of the rows done after each tick.
// Cancel is only ever set while a tick pumps messages, and a cancelled result is
// discarded, so neither the ticks a user sees nor the result depend on which
// pixels were done between two ticks.
template <class Step>
bool RunRows(const WorkingCopy& copy, ProgressLoop& loop, const Step& step,
             FastRow<Step> fastRow) {
  const int64_t width = copy.width;
  const int64_t height = copy.height;
  const int64_t band = loop.shown() ? kColumnsPerTick : std::max<int64_t>(width, 1);
  // No bands for an image without rows or columns: nothing to walk.
  const int64_t bands = width > 0 && height > 0 ? (width + band - 1) / band : 0;
  for (int64_t b = 0; b < bands; ++b) {
    if (!loop.Continue(b * band)) break;
    if (loop.CancelRequested()) break;
    // Below 2^31 rows times 2^31 bands: no overflow.
    const int64_t rowEnd = height * (b + 1) / bands;
    for (int64_t row = height * b / bands; row < rowEnd; ++row) {
      const int64_t offset = row * copy.stride;
      fastRow(step, copy.sourceBits + offset, copy.resultBits + offset, width);
    }
  }
  return !loop.Cancelled();
}

template <class Adjustment>
os::Handle RunPixelAdjustment(os::Handle source, uint32_t uiMode, os::Window owner,
                              Adjustment& adjustment) {
  ThreadContext& ctx = CurrentThreadContext();
  ctx.lastColorError = Code(ColorStatus::kOk);
  ctx.cancelled = 0;
  if (source == nullptr || !adjustment.ParametersValid()) {
    ctx.lastColorError = Code(ColorStatus::kInvalidArgument);
    return nullptr;
  }

  // Read once, so that the copy and the walk agree.
  const simd::Level level = simd::ActiveLevel();
  const bool fast = level >= simd::Level::kBaseline;
  WorkingCopy copy;
  if (!PrepareWorkingCopy(ctx, source, copy, fast)) return nullptr;

  if (AsksForParameters(uiMode) &&
      adjustment.AskUser(ctx, source) == DialogOutcome::kCancelled) {
    return nullptr;
  }

  auto step = adjustment.MakeStep();
  // A step may build tables for its fast rows, given the size of the image (and
  // the level they run at).
  if constexpr (requires { step.Prepare(int64_t{}, level); }) {
    if (fast) step.Prepare(int64_t{copy.width} * copy.height, level);
  } else if constexpr (requires { step.Prepare(int64_t{}); }) {
    if (fast) step.Prepare(int64_t{copy.width} * copy.height);
  }
  {
    ProgressLoop loop(ctx, ShowsProgress(uiMode), owner);
    if (!loop.Open(adjustment.ProgressTotal(copy.width), kColumnsPerTick)) return nullptr;
    const bool finished =
        fast ? RunRows(copy, loop, step, step.RowAt(level)) : RunSteps(copy, loop, step);
    copy.source.Unlock();
    copy.resultLock.Unlock();
    loop.Close();
    if (!finished) return nullptr;
  }
  return copy.result.Release();
}

// Progress totals: one iteration per column plus one, as the loop protocol asks;
// widths near the 32-bit limit saturate instead of wrapping.
inline int32_t ColumnsPlusOne(int32_t width) {
  return static_cast<int32_t>(std::min<int64_t>(int64_t{width} + 1, INT32_MAX));
}

}  // namespace rx::adjust
