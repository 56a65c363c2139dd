// MergeColorChannels: three or four 8-bit channel images read as the components
// of a colour model, converted to RGB pixel by pixel into a caller's 24-bit image.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "kernels/color_spaces.h"
#include "kernels/pixel_spans.h"
#include "frame/block.h"
#include "frame/dib.h"
#include "frame/export_guard.h"
#include "frame/status_codes.h"
#include "frame/thread_context.h"
#include "rastellox/rastellox.h"

namespace rx::convert {

using namespace kernels;  // the span table, the colour-space ids and the HSI kernel

namespace {

constexpr size_t kMaxChannels = 4;
// Pixels gathered from the channels per call of the row converter.
constexpr int64_t kChunkPixels = 512;

int Fail(ThreadContext& ctx, ColorStatus status) {
  ctx.lastColorError = Code(status);
  return 0;
}

struct LockedChannel {
  BlockLock lock;
  dib::Layout layout;
};

// Locks an 8-bit channel. With `like`, it must also have that channel's width and
// height. Null when the lock fails or the channel does not match.
std::optional<LockedChannel> LockChannel(os::Handle block, const dib::Header* like) {
  BlockLock lock(block);
  if (!lock) return std::nullopt;
  std::optional<dib::Layout> layout = dib::DescribeDib(lock.data(), lock.size());
  if (!layout || layout->header.biBitCount != 8) return std::nullopt;
  if (like &&
      (layout->header.biWidth != like->biWidth || layout->header.biHeight != like->biHeight))
    return std::nullopt;
  return LockedChannel{std::move(lock), *layout};
}

bool RowsInside(const dib::Layout& layout, int64_t stride, int64_t rows) {
  return stride >= 0 && rows >= 0 && layout.RowsFit(layout.bitsOffset, stride, rows);
}

// Writes row y of the merged image: the channels' bytes gathered as pixels whose
// components are stored reversed (component 0 last), converted to B, G, R.
void MergeRow(const std::array<const uint8_t*, kMaxChannels>& rows, size_t channels, SpanFn toRgb,
              uint8_t* bgr, int64_t width) {
  if (toRgb == nullptr) {  // RGB channels: R, G, B = c0, c1, c2
    for (int64_t x = 0; x < width; ++x, bgr += 3) {
      bgr[0] = rows[2][x];
      bgr[1] = rows[1][x];
      bgr[2] = rows[0][x];
    }
    return;
  }
  uint8_t gathered[kChunkPixels * kMaxChannels];
  for (int64_t start = 0; start < width; start += kChunkPixels) {
    const int64_t pixels = std::min(kChunkPixels, width - start);
    uint8_t* out = gathered;
    for (int64_t x = start; x < start + pixels; ++x) {
      for (size_t c = 0; c < channels; ++c) out[channels - 1 - c] = rows[c][x];
      out += channels;
    }
    toRgb(gathered, bgr + 3 * start, static_cast<size_t>(pixels));
  }
}

int MergeChannels(os::Handle channel0, os::Handle channel1, os::Handle channel2,
                  os::Handle channel3, os::Handle target, uint8_t spaceId) {
  ThreadContext& ctx = CurrentThreadContext();
  ctx.lastColorError = Code(ColorStatus::kOk);
  ctx.cancelled = 0;
  // An id outside 1..10 would leave every target pixel undefined: refused.
  if (!IsColorSpaceId(spaceId) || !channel0 || !channel1 || !channel2)
    return Fail(ctx, ColorStatus::kInvalidArgument);
  for (os::Handle channel : {channel0, channel1, channel2})
    if (dib::GetDibColorTag(channel) != dib::kUntagged)
      return Fail(ctx, ColorStatus::kColorSpaceMismatch);

  const os::Handle handles[kMaxChannels] = {channel0, channel1, channel2, channel3};
  std::array<std::optional<LockedChannel>, kMaxChannels> locked;
  locked[0] = LockChannel(channel0, nullptr);
  if (!locked[0]) return 0;
  const dib::Header& first = locked[0]->layout.header;
  for (size_t c = 1; c < 3; ++c) {
    locked[c] = LockChannel(handles[c], &first);
    if (!locked[c]) return 0;
  }
  BlockLock targetLock(target);
  if (!targetLock) return 0;
  const size_t channels = IsQuadSpace(spaceId) ? 4 : 3;
  if (channels == 4) {
    if (!channel3) return Fail(ctx, ColorStatus::kInvalidArgument);
    if (dib::GetDibColorTag(channel3) != dib::kUntagged)
      return Fail(ctx, ColorStatus::kColorSpaceMismatch);
    locked[3] = LockChannel(channel3, &first);
    if (!locked[3]) return 0;
  }

  // Every channel's rows must lie inside its block, and the target must be a
  // 24-bit image at least as wide and high as the channels, inside its block.
  const int64_t width = first.biWidth;
  const int64_t height = first.biHeight;
  const int64_t channelStride = dib::PaddedRowBytes(width);
  for (size_t c = 0; c < channels; ++c)
    if (!RowsInside(locked[c]->layout, channelStride, height))
      return Fail(ctx, ColorStatus::kInvalidArgument);
  std::optional<dib::Layout> out = dib::DescribeDib(targetLock.data(), targetLock.size());
  if (!out) return Fail(ctx, ColorStatus::kInvalidArgument);
  const dib::Header& t = out->header;
  const int64_t targetStride = dib::PaddedRowBytes(3 * int64_t{t.biWidth});
  if (t.biBitCount != 24 || t.biWidth < width || t.biHeight < height ||
      !RowsInside(*out, targetStride, t.biHeight))
    return Fail(ctx, ColorStatus::kInvalidArgument);

  const SpanFn toRgb =
      spaceId == kRgbId ? nullptr : SpanConverter(spaceId, kRgbId, PixelOrder::kReversed);
  const int64_t rowsToMerge = width > 0 ? height : 0;  // no columns: no pixel to merge
  for (int64_t y = 0; y < rowsToMerge; ++y) {
    std::array<const uint8_t*, kMaxChannels> rows{};
    for (size_t c = 0; c < channels; ++c) rows[c] = locked[c]->layout.bits() + y * channelStride;
    MergeRow(rows, channels, toRgb, out->bits() + y * targetStride, width);
  }

  dib::Header header = t;
  header.biCompression = dib::kUntagged;
  dib::WriteHeader(targetLock.data(), header);
  return 1;
}

}  // namespace

}  // namespace rx::convert

extern "C" RX_API int RX_CALL MergeColorChannels(HGLOBAL channel0, HGLOBAL channel1,
                                                 HGLOBAL channel2, HGLOBAL channel3, HGLOBAL target,
                                                 BYTE spaceId) {
  return rx::GuardColorExport(rx::ColorStatus::kChannelFailed, 0, [&] {
    return rx::convert::MergeChannels(channel0, channel1, channel2, channel3, target, spaceId);
  });
}
