#include "dither/ordered.h"

#include <cfloat>
#include <optional>

#include "dither/dither_frame.h"
#include "dither/ordered_rows.h"
#include "dither/source_checks.h"
#include "frame/block.h"
#include "frame/dib.h"
#include "frame/export_guard.h"
#include "simd/dispatch.h"
#include "rastellox/rastellox.h"

// The decision s >= M depends on s being rounded to single precision after the
// product and after the division; wider intermediate evaluation would change it.
static_assert(FLT_EVAL_METHOD == 0, "float arithmetic must round each step to float");

namespace rx::dither {

namespace {

constexpr uint8_t kBilevelThreshold = 128;

// The 8-bit images whose rows DitherOrdered reads at DibBits.
bool OrderedCanRead(const dib::Layout& layout) {
  const dib::Header& h = layout.header;
  if (h.biSize != dib::kInfoHeaderSize) return false;
  if (!HoldsUncompressedRows(h.biCompression)) return false;
  if (h.biHeight < 0) return false;  // top-down rows
  return layout.RowsFit(layout.bitsOffset, dib::RowStride(8, h.biWidth), h.biHeight);
}

uint8_t LargestPixel(const uint8_t* rows, int64_t stride, int32_t width, int32_t height) {
  uint8_t largest = 0;
  if (width <= 0) return largest;  // rows without columns hold no pixel
  for (int32_t r = 0; r < height; ++r) {
    const uint8_t* row = rows + r * stride;
    for (int32_t x = 0; x < width; ++x) largest = row[x] > largest ? row[x] : largest;
    if (largest == 255) break;  // nothing can be larger
  }
  return largest;
}

// Header and palette of a 1-bit result shaped like the 8-bit image `like`.
void WriteBilevelHeader(uint8_t* result, const dib::Header& like, uint64_t imageBytes) {
  BuildDitherHeader(result, 1, like.biWidth, like.biHeight, static_cast<uint32_t>(imageBytes));
  dib::Header written = dib::ReadHeader(result);
  written.biXPelsPerMeter = like.biXPelsPerMeter;
  written.biYPelsPerMeter = like.biYPelsPerMeter;
  dib::WriteHeader(result, written);
}

// The optimised path: each pixel is compared with its cell's smallest white byte
// and its bit set in the result straight away, without the byte copy of the
// source and the second pass over it. Gives the same image as the plain path,
// and refuses the same sources: BytesToBilevel would refuse the copy (which
// shares the source's header) unless biPlanes is 1.
os::Handle OrderedDitherDirect(const dib::Layout& layout, const ThresholdMatrix& matrix) {
  const dib::Header& h = layout.header;
  if (h.biPlanes != 1) return nullptr;
  const int32_t width = h.biWidth;
  const int32_t height = h.biHeight;
  const int64_t stride = dib::RowStride(8, width);
  const int64_t resultStride = ResultStride(1, width);
  const uint64_t imageBytes = uint64_t(resultStride) * uint64_t(height);
  OwnedBlock result = OwnedBlock::Allocate(os::kGhnd, 48 + imageBytes);
  if (!result) return nullptr;
  BlockLock out(result.get());
  if (!out) return nullptr;
  WriteBilevelHeader(out.data(), h, imageBytes);
  const uint8_t* rows = layout.bits();
  const uint8_t largest = LargestPixel(rows, stride, width, height);
  // With no pixel above 0 no cell is reached: the rows stay black.
  if (largest != 0) {
    const OrderedRowThresholds thresholds(matrix, CellThresholds(matrix, largest));
    uint8_t* bits = out.data() + 48;
    for (int32_t r = 0; r < height; ++r)
      thresholds.DecideRow(rows + r * stride, (height - 1 - r) % matrix.size, width,
                           bits + r * resultStride);
  }
  out.Unlock();
  return result.Release();
}

}  // namespace

float ScaledIntensity(uint32_t v, uint32_t largestEntry, uint32_t largestPixel) {
  const float product = static_cast<float>(v) * static_cast<float>(largestEntry);
  return product / static_cast<float>(largestPixel);
}

std::array<uint16_t, 256> CellThresholds(const ThresholdMatrix& matrix, uint8_t largestPixel) {
  std::array<uint16_t, 256> first{};
  first.fill(256);
  // With no pixel above 0, s is 0 / 0, not a number, and no comparison holds.
  if (largestPixel == 0) return first;
  const uint32_t largestEntry = matrix.largest();
  std::array<float, 256> scaled{};
  for (uint32_t v = 0; v < 256; ++v) scaled[v] = ScaledIntensity(v, largestEntry, largestPixel);
  for (int32_t k = 0; k < matrix.size * matrix.size; ++k) {
    const float entry = matrix.entries[size_t(k)];
    uint16_t v = 0;
    while (v < 256 && !(scaled[v] >= entry)) ++v;
    first[size_t(k)] = v;
  }
  return first;
}

os::Handle BytesToBilevel(os::Handle image, uint8_t threshold) {
  if (image == nullptr) return nullptr;
  BlockLock lock(image);
  if (!lock) return nullptr;
  const std::optional<dib::Layout> layout = dib::DescribeDib(lock.data(), lock.size());
  if (!layout) return nullptr;
  const dib::Header& h = layout->header;
  if (uint32_t{h.biBitCount} * h.biPlanes != 8) return nullptr;
  const uint64_t rowsOffset = uint64_t{h.biSize} + layout->colorTableBytes;
  const int64_t stride = dib::RowStride(8, h.biWidth);
  if (h.biHeight < 0 || !layout->RowsFit(rowsOffset, stride, h.biHeight)) return nullptr;

  const int32_t width = h.biWidth;
  const int32_t height = h.biHeight;
  const int64_t resultStride = ResultStride(1, width);
  const uint64_t imageBytes = uint64_t(resultStride) * uint64_t(height);
  OwnedBlock result = OwnedBlock::Allocate(os::kGhnd, 48 + imageBytes);
  if (!result) return nullptr;
  BlockLock out(result.get());
  if (!out) return nullptr;
  WriteBilevelHeader(out.data(), h, imageBytes);

  const uint8_t* rows = lock.data() + rowsOffset;
  uint8_t* bits = out.data() + 48;
  for (int32_t r = 0; width > 0 && r < height; ++r) {
    const uint8_t* row = rows + r * stride;
    uint8_t* dst = bits + r * resultStride;
    uint32_t byte = 0;
    for (int32_t x = 0; x < width; ++x) {
      byte = (byte << 1) | (row[x] >= threshold ? 1u : 0u);
      if ((x & 7) == 7) {
        dst[x >> 3] = static_cast<uint8_t>(byte);
        byte = 0;
      }
    }
    if (const int32_t tail = width & 7; tail != 0)
      dst[width >> 3] = static_cast<uint8_t>(byte << (8 - tail));
  }
  out.Unlock();
  return result.Release();
}

os::Handle OrderedDither(os::Handle source, int32_t matrixType) {
  if (source == nullptr || static_cast<uint32_t>(matrixType) >= kThresholdMatrixCount)
    return nullptr;
  BlockLock sourceLock(source);
  if (!sourceLock) return nullptr;
  const std::optional<dib::Layout> layout = dib::DescribeDib(sourceLock.data(), sourceLock.size());
  if (!layout || layout->header.biBitCount != 8) return nullptr;
  if (!OrderedCanRead(*layout)) return nullptr;
  const ThresholdMatrix& matrix = kThresholdMatrices[size_t(matrixType)];
  if (simd::FastPathsActive()) return OrderedDitherDirect(*layout, matrix);

  // The pixels are decided into a byte copy of the source (0 or 255 each), which
  // is then reduced to 1 bit.
  OwnedBlock copy(dib::DuplicateDib(source));
  if (!copy) return nullptr;
  BlockLock copyLock(copy.get());
  if (!copyLock || copyLock.size() < sourceLock.size()) return nullptr;

  const int32_t width = layout->header.biWidth;
  const int32_t height = layout->header.biHeight;
  const int64_t stride = dib::RowStride(8, width);
  const uint8_t* rows = layout->bits();
  uint8_t* decided = copyLock.data() + layout->bitsOffset;
  const std::array<uint16_t, 256> first =
      CellThresholds(matrix, LargestPixel(rows, stride, width, height));

  const int32_t n = matrix.size;
  for (int32_t r = 0; width > 0 && r < height; ++r) {
    // The matrix column follows the image row counted from the top of the
    // picture: the last row in storage is row 0.
    const int32_t j = (height - 1 - r) % n;
    const uint8_t* row = rows + r * stride;
    uint8_t* dst = decided + r * stride;
    for (int32_t x = 0, i = 0; x < width; ++x, i = i + 1 == n ? 0 : i + 1)
      dst[x] = row[x] >= first[size_t(i * n + j)] ? 255 : 0;
  }
  sourceLock.Unlock();
  copyLock.Unlock();
  return BytesToBilevel(copy.get(), kBilevelThreshold);
}

}  // namespace rx::dither

extern "C" RX_API HGLOBAL RX_CALL DitherOrdered(HGLOBAL hDib, int matrixType) {
  return rx::GuardPlainExport(nullptr, [&] {
    return static_cast<HGLOBAL>(
        rx::dither::OrderedDither(static_cast<rx::os::Handle>(hDib), matrixType));
  });
}
