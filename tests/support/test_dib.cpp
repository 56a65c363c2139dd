/*
 * Builds packed DIBs for tests, reads them back, and makes an operation fail at one allocation or
 * lock after another. An Image from BlankImage, RandomImage or DecodePng goes through MakeDib into
 * a global block that the caller must free. ReadDib and HeaderOf copy a block out through
 * BlockBytes, which pairs its lock with an unlock. These readers report a bad block as a non-fatal
 * test failure and still return, so a caller can go on with empty or partial data.
 */
#include "test_dib.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <png.h>
#endif

#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <stdexcept>

namespace rxtest {

namespace {

// A nonzero clrUsed wins at any depth, so a 24-bit header can carry a table too; an 8-bit one with
// clrUsed 16 has 16 entries, not 256.
uint32_t TableEntries(uint16_t bits, uint32_t clrUsed) {
  if (clrUsed != 0) return clrUsed;
  switch (bits) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
  }
}

void Put32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
void Put16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }

}  // namespace

Image BlankImage(int32_t width, int32_t height, uint16_t bits) {
  Image image;
  image.width = width;
  image.height = height;
  image.bits = bits;
  image.rows.assign(image.stride() * size_t(height < 0 ? 0 : height), 0);
  uint32_t entries = TableEntries(bits, 0);
  for (uint32_t i = 0; i < entries; ++i) {
    // Spreads the ramp over 0 to 255 whatever the depth: 4-bit entries step by 255 / 15 = 17,
    // 1-bit gives 0 and 255.
    auto level = static_cast<uint8_t>(entries == 1 ? 0 : i * 255 / (entries - 1));
    image.colorTable.insert(image.colorTable.end(), {level, level, level, 0});
  }
  return image;
}

Image RandomImage(int32_t width, int32_t height, uint16_t bits, uint32_t seed) {
  Image image = BlankImage(width, height, bits);
  std::mt19937 rng(seed);
  // One generator feeds the palette first, then the rows from row 0 up; changing that order
  // changes the image every seed stands for.
  for (auto& b : image.colorTable) b = static_cast<uint8_t>(rng());
  size_t used = (size_t(bits) * size_t(width) + 7) / 8;  // bytes of real pixels
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = image.row(y);
    for (size_t i = 0; i < used; ++i) row[i] = static_cast<uint8_t>(rng());
    // Keep bits past the last pixel of a partial byte at zero, as writers do.
    size_t tailBits = (size_t(bits) * size_t(width)) % 8;
    // For 1 bit and width 10, used is 2 and tailBits is 2, so the mask is 0xC0 and keeps the two
    // leftmost pixels of the last byte.
    if (tailBits != 0 && used > 0) row[used - 1] &= static_cast<uint8_t>(0xFF << (8 - tailBits));
  }
  return image;
}

// GHND zeroes the block, so the extra bytes read as 0. The header is written from the Image's
// fields without checking them against its vectors, which lets a test build a block whose header
// and contents disagree. Returns nullptr if the allocation or the lock fails.
HGLOBAL MakeDib(const Image& image, uint32_t sizeImage, size_t extraBytes) {
  size_t bytes = 40 + image.colorTable.size() + image.rows.size() + extraBytes;
  HGLOBAL block = GlobalAlloc(GHND, bytes);
  if (!block) return nullptr;
  auto* p = static_cast<uint8_t*>(GlobalLock(block));
  if (!p) {
    GlobalFree(block);
    return nullptr;
  }
  Put32(p + 0, 40);
  Put32(p + 4, static_cast<uint32_t>(image.width));
  Put32(p + 8, static_cast<uint32_t>(image.height));
  Put16(p + 12, 1);
  Put16(p + 14, image.bits);
  Put32(p + 16, image.compression);
  // UINT32_MAX stands for "not given", so that a test can still ask for a biSizeImage of 0.
  Put32(p + 20, sizeImage == UINT32_MAX ? static_cast<uint32_t>(image.rows.size()) : sizeImage);
  Put32(p + 24, static_cast<uint32_t>(image.xPelsPerMeter));
  Put32(p + 28, static_cast<uint32_t>(image.yPelsPerMeter));
  Put32(p + 32, image.clrUsed);
  Put32(p + 36, 0);
  if (!image.colorTable.empty())
    std::memcpy(p + 40, image.colorTable.data(), image.colorTable.size());
  if (!image.rows.empty())
    std::memcpy(p + 40 + image.colorTable.size(), image.rows.data(), image.rows.size());
  GlobalUnlock(block);
  return block;
}

std::vector<uint8_t> BlockBytes(HGLOBAL block) {
  std::vector<uint8_t> bytes;
  auto* p = static_cast<uint8_t*>(GlobalLock(block));
  if (!p) {
    ADD_FAILURE() << "block cannot be locked";
    return bytes;
  }
  bytes.assign(p, p + GlobalSize(block));
  GlobalUnlock(block);
  return bytes;
}

BITMAPINFOHEADER HeaderOf(HGLOBAL block) {
  BITMAPINFOHEADER header{};
  std::vector<uint8_t> bytes = BlockBytes(block);
  if (bytes.size() < sizeof header) {
    ADD_FAILURE() << "block holds no header";
    return header;
  }
  std::memcpy(&header, bytes.data(), sizeof header);
  return header;
}

Image ReadDib(HGLOBAL block) {
  Image image;
  std::vector<uint8_t> bytes = BlockBytes(block);
  if (bytes.size() < 40) {
    ADD_FAILURE() << "block holds no header";
    return image;
  }
  BITMAPINFOHEADER h;
  std::memcpy(&h, bytes.data(), sizeof h);
  image.width = h.biWidth;
  image.height = h.biHeight;
  image.bits = h.biBitCount;
  image.compression = h.biCompression;
  image.clrUsed = h.biClrUsed;
  image.xPelsPerMeter = h.biXPelsPerMeter;
  image.yPelsPerMeter = h.biYPelsPerMeter;
  size_t table = size_t(TableEntries(h.biBitCount, h.biClrUsed)) * 4;
  // A negative height (top-down DIB) counts by its magnitude, negated in 64 bits because
  // -INT32_MIN does not fit in 32. The rows stay in storage order and image.height keeps its sign.
  size_t rowBytes = image.stride() * size_t(image.height < 0 ? -int64_t(image.height) : image.height);
  // An 8-bit 10 x 2 image needs 40 + 1024 + 2 * 12 = 1088 bytes. Longer blocks pass and their tail
  // is ignored; a shorter one returns the header fields with no table or rows.
  if (bytes.size() < 40 + table + rowBytes) {
    ADD_FAILURE() << "block of " << bytes.size() << " bytes is shorter than its header says ("
                  << 40 + table + rowBytes << ")";
    return image;
  }
  image.colorTable.assign(bytes.begin() + 40, bytes.begin() + 40 + static_cast<ptrdiff_t>(table));
  image.rows.assign(bytes.begin() + 40 + static_cast<ptrdiff_t>(table),
                    bytes.begin() + 40 + static_cast<ptrdiff_t>(table + rowBytes));
  return image;
}

unsigned LockCountOf(HGLOBAL block) { return GlobalFlags(block) & GMEM_LOCKCOUNT; }

#ifndef _WIN32  // Windows: png_decode_wic.cpp
Image DecodePng(const std::string& path) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str()))
    throw std::runtime_error("cannot read " + path + ": " + png.message);
  // Set before PNG_IMAGE_SIZE, which computes the buffer size from the format. BGR is the byte
  // order of 24-bit DIB pixels.
  png.format = PNG_FORMAT_BGR;
  std::vector<uint8_t> top(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, top.data(), 0, nullptr)) {
    png_image_free(&png);
    throw std::runtime_error("cannot decode " + path + ": " + png.message);
  }
  Image image = BlankImage(static_cast<int32_t>(png.width), static_cast<int32_t>(png.height), 24);
  // PNG rows are read without padding, but DIB rows are padded to 4 bytes: at width 5, 15 bytes
  // are copied into a stride of 16.
  size_t packed = size_t(png.width) * 3;
  for (int32_t y = 0; y < image.height; ++y)  // PNG rows are top-down, DIB rows bottom-up
    std::memcpy(image.row(image.height - 1 - y), top.data() + size_t(y) * packed, packed);
  return image;
}
#endif

std::vector<std::string> SampleNames() {
  return {"coffee.png", "chelsea.png", "astronaut.png", "camera.png"};
}

Image LoadSample(const std::string& name) {
  return DecodePng(std::string(RX_SAMPLES_DIR) + "/" + name);
}

std::string FailureSite::Describe() const {
  return std::string(kind == FailureKind::kAllocation ? "allocation " : "lock ") +
         std::to_string(n) + (persistent ? " and every later one" : " only");
}

// Makes four passes, each kind failing once and then persistently. A pass ends with the first run
// that does not reach site n, so an operation that always makes 2 allocations and 3 locks takes 3
// + 3 + 4 + 4 = 14 runs.
int SweepFailures(const std::function<void()>& run,
                  const std::function<void(const FailureSite&)>& check) {
  int runs = 0;
  for (FailureKind kind : {FailureKind::kAllocation, FailureKind::kLock}) {
    for (bool persistent : {false, true}) {
      for (unsigned n = 1;; ++n) {
        if (kind == FailureKind::kAllocation)
          RxFailAllocation(n, persistent);
        else
          RxFailLock(n, persistent);
        run();
        // Read before check is called, so that check's own allocations and locks cannot count as
        // sites.
        unsigned reached = kind == FailureKind::kAllocation ? RxAllocationCount() : RxLockCount();
        RxFailAllocation(0, 0);
        RxFailLock(0, 0);
        // Also called for the last run of a pass, where nothing failed, so check must accept a
        // successful result.
        check(FailureSite{kind, n, persistent});
        ++runs;
        if (reached < n) break;  // the operation no longer reaches an nth site
        if (n > 100000) {
          ADD_FAILURE() << "failure sweep does not end";
          break;
        }
      }
    }
  }
  return runs;
}

}  // namespace rxtest
