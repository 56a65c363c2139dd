#include "adjust/brightness_contrast.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>

#include "frame/block.h"
#include "frame/dib.h"
#include "frame/export_guard.h"
#include "simd/dispatch.h"
#include "frame/parameter_dialog.h"
#include "frame/status_codes.h"
#include "frame/thread_context.h"
#include "rastellox/panel_entries.h"
#include "rastellox/rastellox.h"

namespace rx::adjust {

std::array<uint8_t, 256> BrightnessContrastTable(int32_t brightness, int32_t contrast) {
  const int32_t brightnessOffset = brightness * 128 / 100;  // toward zero
  const int32_t contrastOffset = contrast * 128 / 100;
  std::array<uint8_t, 256> table{};
  for (int32_t i = 0; i < 256; ++i) {
    int32_t v = i + brightnessOffset;
    v = v < 0 ? 0 : v > 255 ? 255 : v;
    double x = static_cast<double>(v) * static_cast<double>(contrast + 100) / 100.0 -
               static_cast<double>(contrastOffset);
    x = x < 0.0 ? 0.0 : x > 255.0 ? 255.0 : x;
    table[static_cast<size_t>(i)] = static_cast<uint8_t>(x);
  }
  return table;
}

namespace {

bool IsTableDepth(uint16_t bits) { return bits == 4 || bits == 8; }

// The size of the pixel area the result holds, or nothing when the header
// disagrees with its block. The rows are what the adjustment reads: a negative
// width has none, a 24-bit image is walked bottom-up only, and a palette image's
// |biHeight| rows (top-down ones too) must lie inside the block. The area is a
// non-zero biSizeImage, but never less than the rows (a writer that forgot the
// row padding states too little), or the rows' size when biSizeImage is 0; the
// source must hold all of it, since that much is copied.
std::optional<uint32_t> PixelAreaBytes(const dib::Layout& layout) {
  const dib::Header& header = layout.header;
  if (header.biWidth < 0) return std::nullopt;
  if (header.biHeight < 0 && !IsTableDepth(header.biBitCount)) return std::nullopt;
  const int64_t rows = header.biHeight < 0 ? -int64_t{header.biHeight} : int64_t{header.biHeight};
  const int64_t stride = dib::RowStride(header.biBitCount, header.biWidth);
  if (!layout.RowsFit(layout.bitsOffset, stride, rows)) return std::nullopt;
  const uint64_t rowBytes = static_cast<uint64_t>(stride) * static_cast<uint64_t>(rows);
  const uint64_t area = std::max<uint64_t>(header.biSizeImage, rowBytes);
  if (area > UINT32_MAX || !layout.Holds(layout.bitsOffset, area)) return std::nullopt;
  return static_cast<uint32_t>(area);
}

void ApplyToPalette(const std::array<uint8_t, 256>& table, uint8_t* entries, uint32_t count) {
  for (uint32_t e = 0; e < count; ++e, entries += 4) {
    for (int c = 0; c < 3; ++c) entries[c] = table[entries[c]];  // the fourth byte stays
  }
}

void ApplyToRows(const std::array<uint8_t, 256>& table, const uint8_t* in, uint8_t* out,
                 int64_t width, int64_t height, int64_t stride) {
  const int64_t rowBytes = 3 * width;
  for (int64_t row = 0; row < height; ++row, in += stride, out += stride) {
    for (int64_t i = 0; i < rowBytes; ++i) out[i] = table[in[i]];
  }
}

void ComputeRows(BrightnessContrastRow rowFn, const BrightnessContrastBytes& bytes,
                 const uint8_t* in, uint8_t* out, int64_t width, int64_t height, int64_t stride) {
  for (int64_t row = 0; row < height; ++row, in += stride, out += stride)
    rowFn(bytes, in, out, 3 * width);
}

os::Handle AdjustBrightnessContrast(os::Handle source, int16_t brightness, int16_t contrast,
                                    uint32_t showDialog) {
  ThreadContext& ctx = CurrentThreadContext();
  ctx.lastFilterError = Code(FilterStatus::kOk);
  const auto fail = [&ctx](FilterStatus status) -> os::Handle {
    ctx.lastFilterError = Code(status);
    return nullptr;
  };
  if (source == nullptr) return fail(FilterStatus::kInvalidArgument);
  BlockLock in(source);
  if (!in) return fail(FilterStatus::kLockFailed);

  const auto layout = dib::DescribeDib(in.data(), in.size());
  if (!layout) return fail(FilterStatus::kInvalidArgument);
  const dib::Header& header = layout->header;
  if (header.biSize != dib::kInfoHeaderSize) return fail(FilterStatus::kInvalidArgument);
  if (header.biCompression != dib::kUntagged) return fail(FilterStatus::kCompressedOrTagged);
  // 1-bit images have no table to adjust; 2-, 16- and 32-bit ones are refused too
  // rather than returned with blank pixels.
  if (!IsTableDepth(header.biBitCount) && header.biBitCount != 24)
    return fail(FilterStatus::kUnsupportedDepth);
  if (header.biWidth == 0 || header.biHeight == 0) return fail(FilterStatus::kEmptyImage);
  const std::optional<uint32_t> area = PixelAreaBytes(*layout);
  if (!area) return fail(FilterStatus::kInvalidArgument);
  const uint32_t pixelBytes = *area;

  if (showDialog != 0 &&
      CallParameterDialog<CONTRASTUIFn>(ctx, "CONTRASTUI", static_cast<HGLOBAL>(source),
                                        &brightness, &contrast) == DialogOutcome::kCancelled) {
    return nullptr;
  }
  if (brightness < kMinBrightnessContrast || brightness > kMaxBrightnessContrast ||
      contrast < kMinBrightnessContrast || contrast > kMaxBrightnessContrast) {
    return fail(FilterStatus::kInvalidArgument);
  }

  const size_t resultBytes = layout->bitsOffset + size_t{pixelBytes};
  OwnedBlock result = OwnedBlock::AllocateWithRetry(resultBytes);
  if (!result) return fail(FilterStatus::kOutOfMemory);
  BlockLock out(result.get());
  if (!out) return fail(FilterStatus::kLockFailed);

  dib::Header resultHeader = header;
  // A stated size stays as stated; 0 becomes the rows' size.
  if (resultHeader.biSizeImage == 0) resultHeader.biSizeImage = pixelBytes;
  dib::WriteHeader(out.data(), resultHeader);
  std::memcpy(out.data() + dib::kInfoHeaderSize, in.data() + dib::kInfoHeaderSize,
              layout->colorTableBytes);
  uint8_t* resultBits = out.data() + layout->bitsOffset;
  // The table (256 steps in doubles) is built only where it is read: the fast
  // 24-bit rows compute the same bytes without it.
  if (IsTableDepth(header.biBitCount)) {
    ApplyToPalette(BrightnessContrastTable(brightness, contrast),
                   out.data() + dib::kInfoHeaderSize, layout->colorTableEntries);
    std::memcpy(resultBits, layout->bits(), pixelBytes);
  } else if (const simd::Level level = simd::ActiveLevel(); level >= simd::Level::kBaseline) {
    ComputeRows(BrightnessContrastRowAt(level), BrightnessContrastBytes::For(brightness, contrast),
                layout->bits(), resultBits,
                header.biWidth, header.biHeight, dib::RowStride(24, header.biWidth));
  } else {
    ApplyToRows(BrightnessContrastTable(brightness, contrast), layout->bits(), resultBits,
                header.biWidth, header.biHeight, dib::RowStride(24, header.biWidth));
  }
  out.Unlock();
  in.Unlock();
  // Anything that set the status meanwhile (the dialog may call into the
  // library) makes the result void.
  if (ctx.lastFilterError != Code(FilterStatus::kOk)) return nullptr;
  return result.Release();
}

}  // namespace

}  // namespace rx::adjust

extern "C" RX_API HGLOBAL RX_CALL ColorBrightnessContrast(HGLOBAL hDib, short brightness,
                                                          short contrast, UINT showDialog) {
  return rx::GuardFilterExport(nullptr, [&] {
    return static_cast<HGLOBAL>(
        rx::adjust::AdjustBrightnessContrast(hDib, brightness, contrast, showDialog));
  });
}
