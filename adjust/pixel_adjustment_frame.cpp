#include "adjust/pixel_adjustment_frame.h"

#include <cstring>

#include "frame/dib.h"

namespace rx::adjust {

namespace {

// Everything of the block but the 3 × width pixel bytes of each row: what comes
// before the rows, each row's padding, and what follows the last row.
void CopyAllButPixels(const uint8_t* from, uint8_t* to, size_t blockBytes, size_t bitsOffset,
                      const WorkingCopy& copy) {
  const auto stride = static_cast<size_t>(copy.stride);
  const auto rows = static_cast<size_t>(copy.height);
  const size_t pixelBytes = 3 * static_cast<size_t>(copy.width);
  std::memcpy(to, from, bitsOffset);
  if (stride > pixelBytes) {
    for (size_t row = 0, at = bitsOffset + pixelBytes; row < rows; ++row, at += stride)
      std::memcpy(to + at, from + at, stride - pixelBytes);
  }
  const size_t end = bitsOffset + rows * stride;
  std::memcpy(to + end, from + end, blockBytes - end);
}

}  // namespace

bool PrepareWorkingCopy(ThreadContext& ctx, os::Handle source, WorkingCopy& copy,
                        bool stepWritesPixels) {
  copy.source = BlockLock(source);
  if (!copy.source) return false;  // status stays 0

  const auto layout = dib::DescribeDib(copy.source.data(), copy.source.size());
  if (!layout) {
    ctx.lastColorError = Code(ColorStatus::kInvalidArgument);
    return false;
  }
  if (layout->header.biBitCount != 24) return false;  // status stays 0

  copy.width = layout->header.biWidth;
  copy.height = layout->header.biHeight;
  // Rows are walked bottom-up from the first stored row; a negative width or a
  // top-down height has no rows this walk could visit, so such an image is
  // refused rather than handed back untouched as if it had been adjusted.
  if (copy.width < 0 || copy.height < 0) {
    ctx.lastColorError = Code(ColorStatus::kInvalidArgument);
    return false;
  }
  copy.stride = dib::PaddedRowBytes(3 * int64_t{copy.width});
  // Only images with rows to walk touch pixels, and those rows must lie inside
  // the block. A stated pixel-area size is not read: the rows are, so a non-zero
  // biSizeImage smaller than the rows (a writer that forgot the row padding)
  // does not matter when the rows themselves fit.
  const bool hasPixels = copy.width > 0 && copy.height > 0;
  if (hasPixels && !layout->RowsFit(layout->bitsOffset, copy.stride, copy.height)) {
    ctx.lastColorError = Code(ColorStatus::kInvalidArgument);
    return false;
  }

  // The copy is made from the lock already held, so no second lock of the
  // source can fail and leave an unfilled copy that would pass for a result.
  const size_t blockBytes = copy.source.size();
  copy.result = OwnedBlock::AllocateForOverwrite(os::kGhnd, blockBytes);
  if (!copy.result) {
    ctx.lastColorError = Code(ColorStatus::kCopyFailed);
    return false;
  }
  copy.resultLock = BlockLock(copy.result.get());
  if (!copy.resultLock) return false;  // status stays 0; the copy is freed
  if (stepWritesPixels && hasPixels) {
    CopyAllButPixels(copy.source.data(), copy.resultLock.data(), blockBytes,
                     static_cast<size_t>(layout->bitsOffset), copy);
  } else {
    std::memcpy(copy.resultLock.data(), copy.source.data(), blockBytes);
  }

  copy.sourceBits = layout->bits();
  copy.resultBits = copy.resultLock.data() + layout->bitsOffset;
  return true;
}

}  // namespace rx::adjust
