// The packed-DIB model: header fields, colour table, row layout, colour-space tag
// and the shared routines that measure, copy, allocate and address DIBs.
#include "frame/dib.h"

#include <cstring>
#include <limits>

#include "frame/block.h"

namespace rx::dib {

namespace {

// Header fields are little-endian and need not be aligned.
uint32_t Load32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
uint16_t Load16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
void Store32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
void Store16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

bool IsInfoHeader(const uint8_t* header) { return Load32(header + kSizeAt) == kInfoHeaderSize; }

// Image bytes of a 32-bit (24-bit) result of the source's width and height: the
// row stride times the height. Empty when either is negative, or when the size
// cannot be recorded in biSizeImage (a 32-bit field).
std::optional<uint32_t> ResultImageBytes(int32_t width, int32_t height, uint16_t bitCount) {
  if (width < 0 || height < 0) return std::nullopt;
  const auto w = static_cast<uint64_t>(width);
  const auto stride = static_cast<uint64_t>(RowStride(bitCount, static_cast<int64_t>(w)));
  uint64_t bytes = 0;
  if (__builtin_mul_overflow(stride, static_cast<uint64_t>(height), &bytes)) return std::nullopt;
  if (bytes > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  return static_cast<uint32_t>(bytes);
}

os::Handle AllocDibLike(os::Handle source, uint16_t bitCount) {
  BlockLock sourceLock(source);
  if (!sourceLock) return nullptr;
  // A block too small to hold a header has none to copy.
  if (sourceLock.size() < kInfoHeaderSize) return nullptr;
  const Header sourceHeader = ReadHeader(sourceLock.data());
  const std::optional<uint32_t> imageBytes =
      ResultImageBytes(sourceHeader.biWidth, sourceHeader.biHeight, bitCount);
  if (!imageBytes) return nullptr;

  OwnedBlock result = OwnedBlock::Allocate(os::kGhnd, size_t{*imageBytes} + kInfoHeaderSize);
  if (!result) return nullptr;
  BlockLock resultLock(result.get());
  if (!resultLock) return nullptr;

  uint8_t* header = resultLock.data();
  std::memcpy(header, sourceLock.data(), kInfoHeaderSize);
  Store16(header + kBitCountAt, bitCount);
  Store32(header + kCompressionAt, kUntagged);
  Store32(header + kSizeImageAt, *imageBytes);
  return result.Release();
}

}  // namespace

Header ReadHeader(const uint8_t* block) {
  Header h;
  h.biSize = Load32(block + kSizeAt);
  h.biWidth = static_cast<int32_t>(Load32(block + kWidthAt));
  h.biHeight = static_cast<int32_t>(Load32(block + kHeightAt));
  h.biPlanes = Load16(block + kPlanesAt);
  h.biBitCount = Load16(block + kBitCountAt);
  h.biCompression = Load32(block + kCompressionAt);
  h.biSizeImage = Load32(block + kSizeImageAt);
  h.biXPelsPerMeter = static_cast<int32_t>(Load32(block + kXPelsAt));
  h.biYPelsPerMeter = static_cast<int32_t>(Load32(block + kYPelsAt));
  h.biClrUsed = Load32(block + kClrUsedAt);
  h.biClrImportant = Load32(block + kClrImportantAt);
  return h;
}

void WriteHeader(uint8_t* block, const Header& h) {
  Store32(block + kSizeAt, h.biSize);
  Store32(block + kWidthAt, static_cast<uint32_t>(h.biWidth));
  Store32(block + kHeightAt, static_cast<uint32_t>(h.biHeight));
  Store16(block + kPlanesAt, h.biPlanes);
  Store16(block + kBitCountAt, h.biBitCount);
  Store32(block + kCompressionAt, h.biCompression);
  Store32(block + kSizeImageAt, h.biSizeImage);
  Store32(block + kXPelsAt, static_cast<uint32_t>(h.biXPelsPerMeter));
  Store32(block + kYPelsAt, static_cast<uint32_t>(h.biYPelsPerMeter));
  Store32(block + kClrUsedAt, h.biClrUsed);
  Store32(block + kClrImportantAt, h.biClrImportant);
}

uint32_t ColorTableEntries(const uint8_t* header) {
  const bool info = IsInfoHeader(header);
  if (info) {
    const uint32_t used = Load32(header + kClrUsedAt);
    if (used != 0) return used;  // whatever the depth
  }
  switch (Load16(header + (info ? kBitCountAt : kCoreBitCountAt))) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
  }
}

uint32_t ColorTableBytes(const uint8_t* header) {
  // RGBQUAD entries after an info header, RGBTRIPLE after a core header. Unsigned
  // 32-bit as the field it measures; DescribeDib refuses tables that wrap.
  return ColorTableEntries(header) * (IsInfoHeader(header) ? 4u : 3u);
}

uint8_t* DibBits(uint8_t* header) { return header + kInfoHeaderSize + ColorTableBytes(header); }


os::Handle DuplicateDib(os::Handle block) {
  if (block == nullptr) return nullptr;
  const size_t bytes = os::GlobalSize(block);
  OwnedBlock copy = OwnedBlock::AllocateForOverwrite(os::kGhnd, bytes);
  if (!copy) return nullptr;
  BlockLock source(block);
  BlockLock target(copy.get());
  // A copy that could not be filled is no copy: callers would go on to process an
  // all-zero image as if it were theirs.
  if (!source || !target) return nullptr;
  std::memcpy(target.data(), source.data(), bytes);
  return copy.Release();
}

os::Handle AllocDib32Like(os::Handle source) { return AllocDibLike(source, 32); }
os::Handle AllocDib24Like(os::Handle source) { return AllocDibLike(source, 24); }

uint32_t GetDibColorTag(os::Handle block) {
  if (block == nullptr) return kNoTag;
  BlockLock lock(block);
  // A block too small for a header has no tag to read.
  if (!lock || lock.size() < kInfoHeaderSize) return kNoTag;
  return Load32(lock.data() + kCompressionAt);
}

bool ColorTagMatches(int32_t id, uint32_t tag) {
  // Id 1 is plain RGB (tag 0); ids 2..9 are tagged 10..17. Id 10 is a target-only
  // model and has no tag of its own.
  if (id == 1) return tag == kUntagged;
  if (id >= 2 && id <= 9) return tag == static_cast<uint32_t>(id) + 8;
  return false;
}

bool Layout::Holds(uint64_t offset, uint64_t bytes) const {
  return offset <= blockBytes && bytes <= blockBytes - offset;
}

bool Layout::RowsFit(uint64_t offset, int64_t stride, int64_t rows) const {
  if (stride < 0 || rows < 0) return false;
  uint64_t total = 0;
  if (__builtin_mul_overflow(static_cast<uint64_t>(stride), static_cast<uint64_t>(rows), &total)) {
    return false;
  }
  return Holds(offset, total);
}

std::optional<Layout> DescribeDib(uint8_t* block, uint64_t blockBytes) {
  // Operations read the 40-byte field layout even from a core header.
  if (block == nullptr || blockBytes < kInfoHeaderSize) return std::nullopt;
  Layout layout;
  layout.block = block;
  layout.blockBytes = blockBytes;
  layout.header = ReadHeader(block);
  layout.colorTableEntries = ColorTableEntries(block);
  const uint64_t tableBytes =
      uint64_t{layout.colorTableEntries} * (layout.header.biSize == kInfoHeaderSize ? 4 : 3);
  // A table of 4 GiB or more cannot be measured in the 32-bit field; no real
  // header has one, and its rows could not be found.
  if (tableBytes > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  layout.colorTableBytes = static_cast<uint32_t>(tableBytes);
  layout.bitsOffset = kInfoHeaderSize + tableBytes;
  return layout;
}

}  // namespace rx::dib
