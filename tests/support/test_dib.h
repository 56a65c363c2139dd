// Helpers for tests: build packed DIBs in global memory blocks as a Windows caller
// would, load the sample photographs, read blocks back, and walk allocation and
// lock failures.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/testing/block_instruments.h"
#include "rastellox/platform_memory.h"
#include "rastellox/rastellox.h"

namespace rxtest {

// An image in plain memory: rows bottom-up (storage order), each `stride` bytes.
struct Image {
  int32_t width = 0;
  int32_t height = 0;
  uint16_t bits = 24;
  uint32_t compression = 0;
  uint32_t clrUsed = 0;
  int32_t xPelsPerMeter = 2835;
  int32_t yPelsPerMeter = 2835;
  std::vector<uint8_t> colorTable;  // RGBQUAD entries, 4 bytes each
  std::vector<uint8_t> rows;        // height * stride bytes

  size_t stride() const { return ((size_t(bits) * size_t(width) + 31) / 32) * 4; }
  uint8_t* row(int32_t y) { return rows.data() + size_t(y) * stride(); }
  const uint8_t* row(int32_t y) const { return rows.data() + size_t(y) * stride(); }
};

// A blank image of the given geometry; 1-, 4- and 8-bit images get a grey ramp
// palette of 2^bits entries.
Image BlankImage(int32_t width, int32_t height, uint16_t bits);
// Seeded random pixel bytes (padding bytes stay 0); palettes random too.
Image RandomImage(int32_t width, int32_t height, uint16_t bits, uint32_t seed);

// A movable block holding header + colour table + rows, as a caller would pass
// it. biSizeImage is height * stride unless `sizeImage` says otherwise;
// `extraBytes` are added at the end of the block.
HGLOBAL MakeDib(const Image& image, uint32_t sizeImage = UINT32_MAX, size_t extraBytes = 0);
// The image a DIB block holds (40-byte header, colour table from biClrUsed or the
// depth, rows of the depth's stride). Fails the current test if the block is
// unreadable.
Image ReadDib(HGLOBAL block);
// Every byte of a block.
std::vector<uint8_t> BlockBytes(HGLOBAL block);
// The 40 header bytes of a block, decoded.
BITMAPINFOHEADER HeaderOf(HGLOBAL block);
unsigned LockCountOf(HGLOBAL block);

// A sample photograph from the shared samples folder ("coffee.png", ...), as a
// 24-bit image (grey photographs are expanded to three equal channels).
Image LoadSample(const std::string& name);
// 24-bit image from PNG bytes; throws std::runtime_error on a bad file.
Image DecodePng(const std::string& path);
std::vector<std::string> SampleNames();

// Walks the failure sites of an operation: for n = 1, 2, ... makes the nth
// allocation (then the nth lock) fail, once and then persistently, runs `run`
// (which only calls the operation and keeps its result), turns injection off and
// calls `check` with a description of the site, until a run no longer reaches an
// nth site. Build the inputs before the sweep: every allocation and lock made
// inside `run` counts. Returns the number of runs made.
enum class FailureKind { kAllocation, kLock };
struct FailureSite {
  FailureKind kind;
  unsigned n;
  bool persistent;
  std::string Describe() const;
};
int SweepFailures(const std::function<void()>& run,
                  const std::function<void(const FailureSite&)>& check);

}  // namespace rxtest
