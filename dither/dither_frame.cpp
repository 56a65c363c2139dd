/*
 * Reduces a 4-, 8- or 24-bit DIB to a new one of 1, 4 or 8 bits per pixel. RunDitherFrame checks
 * the source, sizes and allocates the working blocks, and hands them as a DitherJob to the row
 * pass picked for the active SIMD level. The pass fills output planes, which are then packed or
 * copied behind a fresh header and palette. Steps after the checks depend on the chosen pass,
 * because its spec dictates the error row layout. The outcome is left in the calling thread's
 * lastFilterError.
 */
#include "dither/dither_frame.h"

#include <cstddef>
#include <cstring>

#include "dither/source_checks.h"
#include "frame/block.h"
#include "frame/dib.h"
#include "frame/status_codes.h"
#include "frame/thread_context.h"

namespace rx::dither {

namespace {

// Sources whose rows the frame's fixed offsets would misread, or whose header
// promises more bytes than the block holds.
bool FrameCanRead(const dib::Layout& layout) {
  const dib::Header& h = layout.header;
  if (h.biSize != dib::kInfoHeaderSize) return false;
  if (!HoldsUncompressedRows(h.biCompression)) return false;
  if (h.biHeight < 0) return false;  // top-down rows
  // The frame reads a complete table of 16 or 256 entries (none for 24 bits)
  // and the rows right after it; a biClrUsed that says otherwise puts the real
  // rows somewhere else.
  const uint32_t entries = SourceTableEntries(h.biBitCount);
  // Zero stands for the full table, so an 8-bit source passes with 0 or 256 and is refused with
  // 16. A 24-bit source passes only with 0.
  if (h.biClrUsed != 0 && h.biClrUsed != entries) return false;
  const uint64_t rowsOffset = SourceRowsOffset(h.biBitCount);
  // ReadSourcePalette reads the table with no bound but the entry count, so header and table must
  // fit first: 40 + 64 = 104 bytes for 4 bits, 40 + 1024 = 1064 for 8.
  if (!layout.Holds(0, rowsOffset)) return false;
  return layout.RowsFit(rowsOffset, dib::RowStride(h.biBitCount, h.biWidth), h.biHeight);
}

bool AcceptsBits(int32_t bits, const DitherMethod& method) {
  return bits == 1 || bits == 4 || (bits == 8 && method.acceptsEightBits);
}

}  // namespace

// A 4-bit row 5 pixels wide is padded to 4 bytes and so gives 8 entries; an 8- or 24-bit row of
// that width also gets 8.
int64_t PlaneWidth(uint16_t depth, int32_t width) {
  const int64_t w = width;
  return depth == 4 ? 2 * dib::RowStride(4, w) : dib::RowStride(8, w);
}

// A 4-bit target is dithered into three 1-bit planes first, hence the 1-bit stride. At width 33 a
// plane row has 8 bytes, and PackBitPlanes reads 5 of them.
int64_t OutputPlaneStride(int32_t bits, int32_t width) {
  return bits == 8 ? ResultStride(8, width) : ResultStride(1, width);
}

int64_t ResultStride(int32_t bits, int32_t width) {
  return dib::RowStride(bits, width);
}

// Entries past the table stay zero. For a 24-bit source the count is 0 and the table pointer is
// not read.
SourcePalette ReadSourcePalette(const uint8_t* table, uint32_t entries) {
  SourcePalette palette;
  for (uint32_t i = 0; i < entries && i < 256; ++i) {
    const uint8_t* quad = table + 4 * i;
    palette.blue[i] = quad[0];
    palette.green[i] = quad[1];
    palette.red[i] = quad[2];
    palette.grey[i] = GreyOf(quad[2], quad[1], quad[0]);
  }
  return palette;
}

void UnpackSourceRow(const uint8_t* row, uint16_t depth, const SourcePalette& palette,
                     uint8_t* const planes[kPlaneCount], int64_t planeWidth, int32_t width,
                     int32_t bits) {
  uint8_t* red = planes[kRed];
  uint8_t* green = planes[kGreen];
  uint8_t* blue = planes[kBlue];
  const bool grey = bits == 1;
  if (depth == 24) {
    if (grey) {
      for (int32_t x = 0; x < width; ++x, row += 3) red[x] = GreyOf(row[2], row[1], row[0]);
    } else {
      for (int32_t x = 0; x < width; ++x, row += 3) {
        blue[x] = row[0];
        green[x] = row[1];
        red[x] = row[2];
      }
    }
    return;
  }
  // Palette sources: every entry of the padded row, padding included.
  auto put = [&](int64_t x, uint8_t index) {
    if (grey) {
      red[x] = palette.grey[index];
    } else {
      red[x] = palette.red[index];
      green[x] = palette.green[index];
      blue[x] = palette.blue[index];
    }
  };
  if (depth == 8) {
    for (int64_t x = 0; x < planeWidth; ++x) put(x, row[x]);
  } else {
    // The high nibble is the left pixel: byte 0x3A puts index 3 at 2j and index 10 at 2j + 1.
    for (int64_t j = 0; j < planeWidth / 2; ++j) {
      put(2 * j, static_cast<uint8_t>(row[j] >> 4));
      put(2 * j + 1, static_cast<uint8_t>(row[j] & 0x0F));
    }
  }
}

void BuildDitherHeader(uint8_t* result, int32_t bits, int32_t width, int32_t height,
                       uint32_t imageBytes) {
  const uint32_t entries = 1u << bits;
  dib::Header h;
  h.biSize = dib::kInfoHeaderSize;
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = static_cast<uint16_t>(bits);
  h.biCompression = 0;
  h.biSizeImage = imageBytes;
  h.biClrUsed = entries;
  h.biClrImportant = 0;
  dib::WriteHeader(result, h);

  uint8_t* quad = result + dib::kInfoHeaderSize;
  for (uint32_t i = 0; i < entries; ++i, quad += 4) {
    switch (bits) {
      case 1:
        quad[0] = quad[1] = quad[2] = i ? 255 : 0;
        quad[3] = 0;
        break;
      case 4:
        // Bits 3, 2, 1 of the index switch red, green, blue on; bit 0 is never
        // produced by the packer but its entries carry 255 in the reserved byte.
        quad[0] = (i & 2) ? 255 : 0;
        quad[1] = (i & 4) ? 255 : 0;
        quad[2] = (i & 8) ? 255 : 0;
        quad[3] = (i & 1) ? 255 : 0;
        break;
      default:  // 3-3-2
        // The index is laid out as RRRGGGBB. Index 181 (binary 10110101) gives red 5, green 5,
        // blue 1, so 180, 180, 85; index 255 gives 252, 252, 255.
        quad[0] = static_cast<uint8_t>(85 * (i & 3));
        quad[1] = static_cast<uint8_t>(36 * ((i >> 2) & 7));
        quad[2] = static_cast<uint8_t>(36 * (i >> 5));
        quad[3] = 0;
        break;
    }
  }
}

void PackBitPlanes(int64_t dwordsPerRow, int32_t height, int64_t planeStride,
                   const uint8_t* red, const uint8_t* green, const uint8_t* blue,
                   uint8_t* pixels) {
  // Spread table: bit 7-p of a plane byte becomes the plane's bit in the nibble
  // of pixel p, so one group of 8 pixels is three lookups and two ors.
  static constexpr auto kSpread = [] {
    // Byte 0x81, pixels 0 and 7 set, becomes 0x10000001. Only the lowest bit of each nibble is
    // used, which leaves room for the shifts below.
    std::array<uint32_t, 256> t{};
    for (uint32_t b = 0; b < 256; ++b) {
      uint32_t v = 0;
      for (uint32_t p = 0; p < 8; ++p)
        if (b & (0x80u >> p)) v |= 1u << (28 - 4 * p);  // pixel 0 in the top nibble
      t[b] = v;
    }
    return t;
  }();
  for (int32_t r = 0; r < height; ++r) {
    const uint8_t* rr = red + r * planeStride;
    const uint8_t* gr = green + r * planeStride;
    const uint8_t* br = blue + r * planeStride;
    uint8_t* out = pixels + r * dwordsPerRow * 4;
    for (int64_t g = 0; g < dwordsPerRow; ++g) {
      // The shifts put red, green and blue in bits 3, 2 and 1 of each nibble, so the three words
      // cannot overlap. A pixel with red and blue on becomes 8 + 2 = 10, the palette entry with
      // those two switched on.
      const uint32_t nibbles = (kSpread[rr[g]] << 3) | (kSpread[gr[g]] << 2) | (kSpread[br[g]] << 1);
      // Written byte by byte from the top, so pixel 0 lands in the high nibble of the first byte
      // whatever the host's byte order.
      out[4 * g + 0] = static_cast<uint8_t>(nibbles >> 24);
      out[4 * g + 1] = static_cast<uint8_t>(nibbles >> 16);
      out[4 * g + 2] = static_cast<uint8_t>(nibbles >> 8);
      out[4 * g + 3] = static_cast<uint8_t>(nibbles);
    }
  }
}

// The job only borrows the blocks and the palette, which must outlive it. The three channel planes
// are consecutive slices of one block.
DitherJob::DitherJob(const Geometry& geometry, const Source& source, const Storage& storage)
    : geometry_(geometry), source_(source), storage_(storage) {
  for (int c = 0; c < kPlaneCount; ++c) planes_[c] = storage_.planes + c * geometry_.planeWidth;
}

// Planes follow one another, each `height` rows long: with height 10, row 3 of channel 2 is row 23
// of the block. Channels above 0 exist only for a 4-bit target.
uint8_t* DitherJob::outputRow(int channel, int32_t row) const {
  return storage_.output + (int64_t{channel} * geometry_.height + row) * geometry_.outputStride;
}

// Rows are grouped by channel: with 2 rows per channel, row 1 of channel 1 is slot 3. The returned
// pointer is past the left margin, so columns down to -leftMargin can be indexed.
int16_t* DitherJob::errorRow(int channel, int32_t index) const {
  const int64_t slot = int64_t{channel} * storage_.shape.rowsPerChannel + index;
  return storage_.errorRows + slot * geometry_.errorRowEntries + storage_.shape.leftMargin;
}

// Each call overwrites the same planes, so a pass must be done with one row before it unpacks the
// next.
void DitherJob::UnpackRow(int32_t row) {
  UnpackSourceRow(source_.rows + row * source_.stride, source_.depth, *source_.palette, planes_,
                  geometry_.planeWidth, geometry_.width, geometry_.bits);
}

RowPassSpec ChooseRowPass(const DitherMethod& method, simd::Level level) {
  if (level < simd::Level::kBaseline || method.fast.baseline.run == nullptr) return method.plain;
  RowPassSpec pass = method.fast.baseline;
  // Only the function is swapped; the error row shape and readsPlanes stay the baseline's, so an
  // AVX2 build must work with the same layout.
  if (level >= simd::Level::kAvx2 && method.fast.avx2 != nullptr) pass.run = method.fast.avx2;
  return pass;
}

os::Handle RunDitherFrame(os::Handle source, int32_t bits, const DitherMethod& method) {
  ThreadContext& ctx = CurrentThreadContext();
  auto fail = [&ctx](FilterStatus status) -> os::Handle {
    ctx.lastFilterError = Code(status);
    return nullptr;
  };
  if (!AcceptsBits(bits, method)) return fail(FilterStatus::kInvalidArgument);
  if (source == nullptr) return fail(FilterStatus::kInvalidArgument);
  BlockLock sourceLock(source);
  if (!sourceLock) return fail(FilterStatus::kLockFailed);
  const std::optional<dib::Layout> layout = dib::DescribeDib(sourceLock.data(), sourceLock.size());
  if (!layout) return fail(FilterStatus::kInvalidArgument);  // not even a header
  const dib::Header& header = layout->header;
  const uint16_t depth = header.biBitCount;
  // The target must be strictly shallower than the source, so 8 to 8 and 4 to 4 are refused.
  // Depths such as 16 or 32 get past this test and fail the next one with the same code.
  if (bits >= int32_t{depth}) return fail(FilterStatus::kCannotDither);
  if (depth != 4 && depth != 8 && depth != 24) return fail(FilterStatus::kCannotDither);
  if (!FrameCanRead(*layout)) return fail(FilterStatus::kInvalidArgument);

  // From here every failure is a working or result block.
  ctx.lastFilterError = Code(FilterStatus::kOutOfMemory);
  const int32_t width = header.biWidth;
  const int32_t height = header.biHeight;
  const int32_t channels = bits == 1 ? 1 : kPlaneCount;
  // An 8-bit target dithers three channels but writes finished 3-3-2 bytes to a single plane; only
  // 4-bit output needs three planes to combine later.
  const int32_t outputPlanes = bits == 4 ? kPlaneCount : 1;

  DitherJob::Geometry geometry{};
  geometry.width = width;
  geometry.height = height;
  geometry.bits = bits;
  geometry.planeWidth = PlaneWidth(depth, width);
  geometry.outputStride = OutputPlaneStride(bits, width);
  // Picked before any sizes are computed, because the margins, row count and span of the error
  // rows come from the chosen spec.
  const RowPassSpec pass = ChooseRowPass(method, simd::ActiveLevel());
  const ErrorRowShape& shape = pass.errorRows;
  geometry.errorRowEntries = shape.leftMargin + shape.rightMargin +
                             (shape.spansPlaneWidth ? geometry.planeWidth : int64_t{width});

  LockedBlock planes, output, errorRows;
  // A plain null return is enough here and below, as the out-of-memory code is already set.
  if (!planes.Allocate(uint64_t(kPlaneCount * geometry.planeWidth))) return nullptr;
  if (!output.Allocate(uint64_t(outputPlanes * geometry.outputStride * height))) return nullptr;
  const int64_t errorEntries =
      int64_t{channels} * shape.rowsPerChannel * geometry.errorRowEntries;
  if (!errorRows.Allocate(uint64_t(errorEntries) * sizeof(int16_t))) return nullptr;

  const SourcePalette palette =
      ReadSourcePalette(sourceLock.data() + dib::kInfoHeaderSize, SourceTableEntries(depth));
  DitherJob::Source rows{sourceLock.data() + SourceRowsOffset(depth),
                         dib::RowStride(depth, width), depth, &palette};
  DitherJob::Storage storage{planes.data(), output.data(),
                             reinterpret_cast<int16_t*>(errorRows.data()), shape};
  DitherJob job(geometry, rows, storage);
  // Only row 0 is prepared here; a pass that reads the planes calls UnpackRow itself for the later
  // rows.
  if (pass.readsPlanes) job.UnpackRow(0);
  pass.run(job);

  const int32_t xPels = header.biXPelsPerMeter;
  const int32_t yPels = header.biYPelsPerMeter;
  // From here on the job may be used only for its output rows, since its source pointers lead into
  // the unlocked block.
  sourceLock.Unlock();

  const int64_t resultStride = ResultStride(bits, width);
  const uint64_t imageBytes = uint64_t(resultStride) * uint64_t(height);
  const uint64_t paletteBytes = 4u << bits;
  LockedBlock result;
  if (!result.Allocate(dib::kInfoHeaderSize + paletteBytes + imageBytes)) return nullptr;
  uint8_t* out = result.data();
  BuildDitherHeader(out, bits, width, height, static_cast<uint32_t>(imageBytes));
  // Reads the header back so that adding the source's resolution keeps the fields just written.
  dib::Header written = dib::ReadHeader(out);
  written.biXPelsPerMeter = xPels;
  written.biYPelsPerMeter = yPels;
  dib::WriteHeader(out, written);

  uint8_t* pixels = out + dib::kInfoHeaderSize + paletteBytes;
  if (bits == 4) {
    PackBitPlanes(resultStride / 4, height, geometry.outputStride, job.outputRow(kRed, 0),
                  job.outputRow(kGreen, 0), job.outputRow(kBlue, 0), pixels);
  } else {
    // For 1 and 8 bits the plane stride equals the result stride, so the plane block is already
    // the pixel data, padding included.
    std::memcpy(pixels, output.data(), static_cast<size_t>(imageBytes));
  }

  // Success replaces the preset failure code only once the image is complete.
  ctx.lastFilterError = Code(FilterStatus::kOk);
  return result.Release();
}

}  // namespace rx::dither
