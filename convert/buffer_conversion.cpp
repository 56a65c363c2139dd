// ConvertColorSpace: a run of packed pixels in caller memory converted from one
// colour-space id to another, components in model order, no rows or padding.
#include <cstdint>

#include "convert/byte_walk.h"
#include "frame/export_guard.h"
#include "kernels/color_spaces.h"
#include "kernels/pixel_spans.h"
#include "frame/progress.h"
#include "frame/status_codes.h"
#include "frame/thread_context.h"
#include "rastellox/rastellox.h"

namespace rx::convert {

using namespace kernels;  // the span table, the colour-space ids and the HSI kernel

namespace {

// The buffer as one row of whole source pixels: a trailing part of `count`
// shorter than a pixel is stepped over. CMYK sources and black-generated CMYK
// sources are 4 bytes a pixel; the result of pixel k lies at k × its own size.
PixelGrid BufferGrid(int32_t count, uint32_t fromId, uint32_t toId) {
  const int64_t srcPixel = SpaceOf(fromId).pixelBytes;
  return PixelGrid{.rows = 1,
                   .pixelsPerRow = count / srcPixel,
                   .srcStride = count,
                   .srcPixel = srcPixel,
                   .dstStride = 0,
                   .dstPixel = SpaceOf(toId).pixelBytes};
}

// Whether the target overlaps the source other than as the very same pixels.
// The plain loop then runs, which reads each pixel just before its result is
// written, whatever the overlap; the fast spans read several pixels first.
bool SharesPixels(const uint8_t* source, const uint8_t* target, const PixelGrid& grid) {
  const auto at = [](const uint8_t* p) { return reinterpret_cast<uintptr_t>(p); };
  const uintptr_t sourceEnd = at(source) + static_cast<uintptr_t>(grid.pixelsPerRow * grid.srcPixel);
  const uintptr_t targetEnd = at(target) + static_cast<uintptr_t>(grid.pixelsPerRow * grid.dstPixel);
  const bool overlap = at(source) < targetEnd && at(target) < sourceEnd;
  return overlap && !(source == target && grid.srcPixel == grid.dstPixel);
}

int32_t ConvertBuffer(const uint8_t* source, uint8_t* target, int32_t count, uint32_t fromId,
                      uint32_t toId, bool showProgress, os::Window owner) {
  ThreadContext& ctx = CurrentThreadContext();
  ctx.lastColorError = Code(ColorStatus::kOk);
  ctx.cancelled = 0;
  if (!IsColorSpaceId(fromId) || !IsColorSpaceId(toId)) {
    ctx.lastColorError = Code(ColorStatus::kColorSpaceMismatch);
    return -1;
  }
  if (count < 1 || source == nullptr || target == nullptr) {
    ctx.lastColorError = Code(ColorStatus::kInvalidArgument);
    return -1;
  }
  ProgressLoop loop(ctx, showProgress, owner);
  if (!loop.Open(ProgressTotal(count), kBytesPerTick)) {
    ctx.lastColorError = Code(ColorStatus::kProgressDialogFailed);
    return -1;
  }
  const PixelGrid grid = BufferGrid(count, fromId, toId);
  const SpanFn span = SharesPixels(source, target, grid)
                          ? PlainSpanConverter(fromId, toId, PixelOrder::kModel)
                          : SpanConverter(fromId, toId, PixelOrder::kModel);
  const int64_t ended = WalkBytes(loop, count, [&](int64_t begin, int64_t end) {
    ConvertPixelsStartingIn(grid, span, source, target, begin, end);
  });
  loop.Close();
  return static_cast<int32_t>(ended);
}

}  // namespace

}  // namespace rx::convert

extern "C" RX_API int RX_CALL ConvertColorSpace(const BYTE* source, BYTE* target, int count,
                                                UINT fromId, UINT toId, UINT showProgress,
                                                HWND owner) {
  return rx::GuardColorExport(rx::ColorStatus::kCopyFailed, -1, [&] {
    return rx::convert::ConvertBuffer(source, target, count, fromId, toId, showProgress != 0,
                                      reinterpret_cast<rx::os::Window>(owner));
  });
}
