// SplitColorChannels: a plain RGB image turned into one 8-bit grey image per
// component of a colour model, converting it first when the model is not RGB.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "convert/channel_image.h"
#include "kernels/color_spaces.h"
#include "convert/dib_conversion.h"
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

int Fail(ThreadContext& ctx, ColorStatus status) {
  ctx.lastColorError = Code(status);
  return 0;
}

// Channel c takes byte 2, 1, 0 and (of 4-byte pixels) 3 of each pixel: component
// 0, 1, 2 of a converted pixel, whose components are stored reversed.
constexpr size_t kSourceByteOfChannel[kMaxChannels] = {2, 1, 0, 3};

template <size_t PixelBytes>
void SplitRow(const uint8_t* src, uint8_t* const* channelRows, int64_t width) {
  constexpr size_t kChannels = PixelBytes;
  for (int64_t x = 0; x < width; ++x, src += PixelBytes) {
    for (size_t c = 0; c < kChannels; ++c) channelRows[c][x] = src[kSourceByteOfChannel[c]];
  }
}

// The source must be a 24- or 32-bit image (32 bits only for RGB) whose rows lie
// inside its block. kOk when it may be split, else the status to report; nullopt
// when it cannot be locked or has a depth that is refused without a code.
std::optional<ColorStatus> CheckSource(os::Handle dib, uint8_t spaceId) {
  BlockLock source(dib);
  if (!source) return std::nullopt;
  std::optional<dib::Layout> layout = dib::DescribeDib(source.data(), source.size());
  if (!layout) return ColorStatus::kInvalidArgument;
  const dib::Header& h = layout->header;
  if (h.biBitCount != 24 && h.biBitCount != 32) return std::nullopt;
  if (h.biBitCount == 32 && spaceId != kRgbId) return ColorStatus::kInvalidArgument;
  const int64_t stride = h.biBitCount == 32 ? dib::RowStride(32, h.biWidth) : dib::RowStride(24, h.biWidth);
  if (h.biWidth < 0 || h.biHeight < 0 || !layout->RowsFit(layout->bitsOffset, stride, h.biHeight))
    return ColorStatus::kInvalidArgument;
  return ColorStatus::kOk;
}

// Splits the locked `image` into channel blocks stored in `channels` as they are
// made. The number of channels, or 0 with the status set; on failure every
// channel block made is freed and its entry cleared.
int SplitLocked(ThreadContext& ctx, const BlockLock& image, os::Handle* channels) {
  std::optional<dib::Layout> layout = dib::DescribeDib(image.data(), image.size());
  if (!layout) return Fail(ctx, ColorStatus::kInvalidArgument);
  const dib::Header& h = layout->header;
  const bool quad = h.biBitCount == 32;
  const size_t count = quad ? 4 : 3;
  const int64_t srcStride = quad ? dib::RowStride(32, h.biWidth) : dib::RowStride(24, h.biWidth);
  const int64_t channelStride = dib::RowStride(8, h.biWidth);
  const int64_t imageBytes = int64_t{h.biHeight} * channelStride;
  if (h.biWidth < 0 || h.biHeight < 0 ||
      !layout->RowsFit(layout->bitsOffset, srcStride, h.biHeight) ||
      imageBytes > int64_t{UINT32_MAX} - kChannelPrefixBytes)
    return Fail(ctx, ColorStatus::kInvalidArgument);

  std::array<OwnedBlock, kMaxChannels> blocks;
  const auto discard = [&] {
    for (size_t c = 0; c < count; ++c) {
      blocks[c].Reset();
      channels[c] = nullptr;
    }
    return Fail(ctx, ColorStatus::kChannelFailed);
  };
  const auto blockBytes = static_cast<size_t>(imageBytes + kChannelPrefixBytes);
  for (size_t c = 0; c < count; ++c) {
    blocks[c] = OwnedBlock::Allocate(os::kGhnd, blockBytes);
    if (!blocks[c]) return discard();
    channels[c] = blocks[c].get();
  }
  std::array<BlockLock, kMaxChannels> locks;
  for (size_t c = 0; c < count; ++c) {
    locks[c] = BlockLock(blocks[c].get());
    if (!locks[c]) {
      for (auto& lock : locks) lock.Unlock();
      return discard();
    }
  }

  const dib::Header channelHeader = ChannelHeader(h);
  for (size_t c = 0; c < count; ++c) WriteChannelPrefix(locks[c].data(), channelHeader);
  const uint8_t* src = layout->bits();
  // Rows of an image without columns hold no pixel: nothing to walk.
  const int64_t rowsToSplit = h.biWidth > 0 ? h.biHeight : 0;
  for (int64_t y = 0; y < rowsToSplit; ++y) {
    uint8_t* rows[kMaxChannels] = {};
    for (size_t c = 0; c < count; ++c)
      rows[c] = locks[c].data() + kChannelPrefixBytes + y * channelStride;
    if (quad)
      SplitRow<4>(src + y * srcStride, rows, h.biWidth);
    else
      SplitRow<3>(src + y * srcStride, rows, h.biWidth);
  }
  for (size_t c = 0; c < count; ++c) {
    locks[c].Unlock();
    blocks[c].Release();
  }
  return static_cast<int>(count);
}

int SplitChannels(os::Handle dib, os::Handle* channels, uint8_t spaceId) {
  ThreadContext& ctx = CurrentThreadContext();
  ctx.lastColorError = Code(ColorStatus::kOk);
  ctx.cancelled = 0;
  if (!IsColorSpaceId(spaceId) || dib == nullptr || channels == nullptr)
    return Fail(ctx, ColorStatus::kInvalidArgument);
  if (dib::GetDibColorTag(dib) != dib::kUntagged)
    return Fail(ctx, ColorStatus::kColorSpaceMismatch);
  const std::optional<ColorStatus> checked = CheckSource(dib, spaceId);
  if (!checked) return 0;
  if (*checked != ColorStatus::kOk) return Fail(ctx, *checked);

  OwnedBlock converted;
  if (spaceId != kRgbId) {
    converted = OwnedBlock(ConvertDib(dib, kRgbId, spaceId, false, nullptr));
    if (!converted) return Fail(ctx, ColorStatus::kChannelFailed);
  }
  const BlockLock image(converted ? converted.get() : dib);
  if (!image) return 0;
  return SplitLocked(ctx, image, channels);
}

}  // namespace

}  // namespace rx::convert

extern "C" RX_API int RX_CALL SplitColorChannels(HGLOBAL hDib, HGLOBAL* channels, BYTE spaceId) {
  return rx::GuardColorExport(rx::ColorStatus::kChannelFailed, 0, [&] {
    return rx::convert::SplitChannels(static_cast<rx::os::Handle>(hDib),
                                      reinterpret_cast<rx::os::Handle*>(channels), spaceId);
  });
}
