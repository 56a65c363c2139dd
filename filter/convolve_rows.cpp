#include "filter/convolve_rows.h"

#include "filter/divisor.h"
#include "filter/finish_row.h"
#include "filter/row_engines.h"
#include "filter/single_pass_3x3.h"
#include "simd/dispatch.h"

namespace rx::filter {
namespace {

// Runs source steps y = -h … H + h - 1. Steps -h … 0 all read row 0 and steps
// H - 1 … H + h - 1 all read row H - 1: that is the clamping of rows. With
// progress shown, each step first ticks the bar (every progress step) and then
// stops at the user's cancel, returning false. An output row is written only
// after every step that reads its source row, so in-place filtering reads
// unfiltered bytes throughout.
bool ConvolveRows(const PipelineImage& image, const AccumulatorRing& ring,
                  const RowEngine& engine, FinishRowFn finish, const Divisor& divisor,
                  uint32_t greyMode, ProgressLoop& progress) {
  const int64_t h = ring.kernelSize() / 2;
  RowWindow window;
  const uint8_t* engineRow = image.source;
  const uint8_t* finishSource = image.source;
  uint8_t* finishOutput = image.output;
  for (int64_t y = -h; y <= image.height + h - 1; ++y) {
    if (progress.shown()) {
      progress.Tick(y);
      if (progress.CancelRequested()) return false;
    }
    window.Step(y, ring);
    engine(engineRow, greyMode, image.width, window);
    if (y >= h) {
      finish(window.entry[0], image.width, finishSource, finishOutput, divisor);
      finishSource += image.stride;
      finishOutput += image.stride;
    }
    if (y >= 0 && y < image.height - 1) engineRow += image.stride;
  }
  return true;
}

}  // namespace

bool RunConvolution(FilterKind kind, int kernelSize, const KernelMatrix& kernel,
                    int16_t divisor, uint32_t greyMode, const PipelineImage& image,
                    const AccumulatorRing& ring, ProgressLoop& progress) {
  const simd::Level level = simd::ActiveLevel();
  // Without a progress bar there is no step to report or cancel at, and the 3 × 3
  // built-in kinds take their single pass.
  if (!progress.shown()) {
    if (const SinglePassRows pass = ChooseSinglePass(kind, kernelSize, level)) {
      pass(image, Cells(ring.Row(0)), greyMode);
      return true;
    }
  }
  const RowEngine engine(kind, kernelSize, kernel, level);
  if (!engine.valid()) return true;  // no engine runs at this size: nothing to do (never asked)
  const Divisor divide(divisor);
  return ConvolveRows(image, ring, engine, ChooseFinishRow(divide.rule(), level), divide,
                      greyMode, progress);
}

}  // namespace rx::filter
