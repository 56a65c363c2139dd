#include "convert/dib_conversion.h"

#include <cstring>
#include <optional>
#include <utility>

#include "convert/byte_walk.h"
#include "kernels/color_spaces.h"
#include "kernels/pixel_spans.h"
#include "frame/block.h"
#include "frame/dib.h"
#include "frame/export_guard.h"
#include "simd/dispatch.h"
#include "frame/progress.h"
#include "frame/status_codes.h"
#include "frame/thread_context.h"
#include "rastellox/rastellox.h"

namespace rx::convert {

using namespace kernels;  // the span table, the colour-space ids and the HSI kernel

namespace {

os::Handle Fail(ThreadContext& ctx, ColorStatus status) {
  ctx.lastColorError = Code(status);
  return nullptr;
}

// Converted pixels are stored with their components reversed, so a 24-bit
// source is read as B, G, R and a CMYK source as K, Y, M, C.
PixelGrid GridFrom24(const dib::Header& h, uint32_t toId) {
  const bool quad = IsQuadSpace(toId);
  return PixelGrid{.rows = h.biHeight,
                   .pixelsPerRow = h.biWidth,
                   .srcStride = dib::RowStride(24, h.biWidth),
                   .srcPixel = 3,
                   .dstStride = quad ? dib::RowStride(32, h.biWidth) : dib::RowStride(24, h.biWidth),
                   .dstPixel = quad ? 4 : 3};
}

PixelGrid GridFromCmyk(const dib::Header& h) {
  return PixelGrid{.rows = h.biHeight,
                   .pixelsPerRow = h.biWidth,
                   .srcStride = dib::RowStride(32, h.biWidth),
                   .srcPixel = 4,
                   .dstStride = dib::RowStride(24, h.biWidth),
                   .dstPixel = 3};
}

// The result of a conversion between 24-bit models, which writes every pixel of
// every row: a block like DuplicateDib's, made and locked in the same order,
// holding the source's bytes except the pixels themselves (header, colour table,
// the padding at the end of each row and whatever follows the rows). Copying
// the pixels first would only have them overwritten.
os::Handle CopyAllButPixels(os::Handle dib, const dib::Layout& src, const PixelGrid& grid) {
  const size_t bytes = os::GlobalSize(dib);
  OwnedBlock copy = OwnedBlock::AllocateForOverwrite(os::kGhnd, bytes);
  if (!copy) return nullptr;
  BlockLock source(dib);
  BlockLock target(copy.get());
  if (!source || !target || source.size() != src.blockBytes) return nullptr;
  const uint8_t* from = source.data();
  uint8_t* to = target.data();
  const size_t bits = static_cast<size_t>(src.bitsOffset);
  const size_t stride = static_cast<size_t>(grid.srcStride);
  const size_t pixelBytes = static_cast<size_t>(grid.pixelsPerRow * grid.srcPixel);
  const size_t rows = static_cast<size_t>(grid.rows);
  std::memcpy(to, from, bits);
  // Only rows with padding after their pixels have anything to copy here.
  for (size_t row = 0, at = bits + pixelBytes; stride > pixelBytes && row < rows; ++row, at += stride) {
    std::memcpy(to + at, from + at, stride - pixelBytes);
  }
  const size_t end = bits + rows * stride;
  std::memcpy(to + end, from + end, bytes - end);
  return copy.Release();
}

// What a conversion does once its result block exists: lock it, check that the
// rows it writes lie inside it, run the byte loop with progress, tag and hand
// over the result.
os::Handle ConvertInto(ThreadContext& ctx, BlockLock& source, const dib::Layout& src,
                       OwnedBlock result, const PixelGrid& grid, uint32_t fromId, uint32_t toId,
                       bool showProgress, os::Window owner) {
  BlockLock target(result.get());
  if (!target) return nullptr;
  std::optional<dib::Layout> out = dib::DescribeDib(target.data(), target.size());
  // A source that declares a colour table leaves no room for it in the new
  // 32-bit (or 24-bit) block: its rows would run past the end.
  if (!out || !out->RowsFit(out->bitsOffset, grid.dstStride, grid.rows))
    return Fail(ctx, ColorStatus::kInvalidArgument);

  const int64_t n = grid.LoopBytes();
  ProgressLoop loop(ctx, showProgress, owner);
  if (!loop.Open(ProgressTotal(n), kBytesPerTick))
    return Fail(ctx, ColorStatus::kProgressDialogFailed);
  const SpanFn span = SpanConverter(fromId, toId, PixelOrder::kReversed);
  const uint8_t* from = src.bits();
  uint8_t* to = out->bits();
  WalkBytes(loop, n, [&](int64_t begin, int64_t end) {
    ConvertPixelsStartingIn(grid, span, from, to, begin, end);
  });
  loop.Close();
  if (loop.Cancelled()) return nullptr;

  dib::Header header = dib::ReadHeader(target.data());
  header.biCompression = SpaceOf(toId).tag;
  dib::WriteHeader(target.data(), header);
  target.Unlock();
  source.Unlock();
  return result.Release();
}

// A CMYK source (tag 12) becomes a new zero-filled 24-bit image; its pixels are
// read as 32-bit rows whatever the header's depth.
os::Handle ConvertFromCmyk(ThreadContext& ctx, os::Handle dib, uint32_t toId, bool showProgress,
                           os::Window owner) {
  OwnedBlock result(dib::AllocDib24Like(dib));
  if (!result) return nullptr;
  BlockLock source(dib);
  if (!source) return nullptr;
  std::optional<dib::Layout> src = dib::DescribeDib(source.data(), source.size());
  const PixelGrid grid = src ? GridFromCmyk(src->header) : PixelGrid{};
  if (!src || !src->RowsFit(src->bitsOffset, grid.srcStride, grid.rows))
    return Fail(ctx, ColorStatus::kInvalidArgument);
  return ConvertInto(ctx, source, *src, std::move(result), grid, kCmykId, toId, showProgress,
                     owner);
}

}  // namespace

os::Handle ConvertDib(os::Handle dib, uint32_t fromId, uint32_t toId, bool showProgress,
                      os::Window owner) {
  ThreadContext& ctx = CurrentThreadContext();
  ctx.lastColorError = Code(ColorStatus::kOk);
  ctx.cancelled = 0;
  if (!IsColorSpaceId(fromId) || !IsColorSpaceId(toId))
    return Fail(ctx, ColorStatus::kColorSpaceMismatch);

  BlockLock source(dib);
  if (!source) return nullptr;
  std::optional<dib::Layout> src = dib::DescribeDib(source.data(), source.size());
  if (!src) return Fail(ctx, ColorStatus::kInvalidArgument);
  const dib::Header& h = src->header;
  if (h.biBitCount != 24 && h.biBitCount != 32 && fromId != kCmykId) return nullptr;
  if (!dib::ColorTagMatches(static_cast<int32_t>(fromId), h.biCompression))
    return Fail(ctx, ColorStatus::kColorSpaceMismatch);
  if (fromId == toId) return dib;

  // Only bottom-up rows are converted. A 32-bit image other than CMYK would be
  // walked as 3-byte pixels, mixing the bytes of neighbouring pixels: refused.
  if (h.biWidth < 0 || h.biHeight < 0 || (h.biBitCount == 32 && fromId != kCmykId))
    return Fail(ctx, ColorStatus::kInvalidArgument);
  const PixelGrid grid = fromId == kCmykId ? GridFromCmyk(h) : GridFrom24(h, toId);
  if (!src->RowsFit(src->bitsOffset, grid.srcStride, grid.rows))
    return Fail(ctx, ColorStatus::kInvalidArgument);

  if (fromId == kCmykId) {
    source.Unlock();
    return ConvertFromCmyk(ctx, dib, toId, showProgress, owner);
  }

  OwnedBlock result;
  if (IsQuadSpace(toId)) {
    result = OwnedBlock(dib::AllocDib32Like(dib));
    if (!result) return Fail(ctx, ColorStatus::kCmykResultAllocFailed);
  } else {
    // With the fast paths off the plain copy runs, so that the two can be compared.
    result = OwnedBlock(simd::FastPathsActive() ? CopyAllButPixels(dib, *src, grid)
                                           : dib::DuplicateDib(dib));
    if (!result) return Fail(ctx, ColorStatus::kCopyFailed);
  }
  return ConvertInto(ctx, source, *src, std::move(result), grid, fromId, toId, showProgress, owner);
}

}  // namespace rx::convert

extern "C" RX_API HGLOBAL RX_CALL ConvertDIBColorSpace(HGLOBAL hDib, UINT fromId, UINT toId,
                                                       UINT showProgress, HWND owner) {
  return rx::GuardColorExport(rx::ColorStatus::kCopyFailed, nullptr, [&] {
    return static_cast<HGLOBAL>(rx::convert::ConvertDib(static_cast<rx::os::Handle>(hDib), fromId,
                                                        toId, showProgress != 0,
                                                        reinterpret_cast<rx::os::Window>(owner)));
  });
}
