// The tool's file readers on files whose headers claim far more than the file
// holds: they must refuse at once, without first asking for memory for the
// picture the header describes. (Found by fuzz_image_files: a 28-byte file made
// the BMP reader allocate about a gigabyte before it noticed the rows were
// missing, which took over a second.)
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "image_io/bmp.h"

namespace {

// The largest single request for memory made through operator new since the
// last reset, so that a test can tell how much the code under test asked for.
std::atomic<size_t> g_largestRequest{0};

void* Allocate(size_t bytes) {
  size_t seen = g_largestRequest.load();
  while (bytes > seen && !g_largestRequest.compare_exchange_weak(seen, bytes)) {
  }
  if (void* p = std::malloc(bytes == 0 ? 1 : bytes)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(size_t bytes) { return Allocate(bytes); }
void* operator new[](size_t bytes) { return Allocate(bytes); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
// The no-throw forms too, so that every allocation (the library's own
// bookkeeping included) pairs with the replaced deletes above.
void* operator new(size_t bytes, const std::nothrow_t&) noexcept {
  try {
    return Allocate(bytes);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](size_t bytes, const std::nothrow_t& tag) noexcept {
  return operator new(bytes, tag);
}
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

void Put32(std::vector<uint8_t>& f, size_t at, uint32_t v) { std::memcpy(f.data() + at, &v, 4); }
void Put16(std::vector<uint8_t>& f, size_t at, uint16_t v) { std::memcpy(f.data() + at, &v, 2); }

// A BMP file of a file header and a 40-byte info header only, claiming
// width x height pixels of `bits` that the file does not hold.
std::vector<uint8_t> HeaderOnlyBmp(int32_t width, int32_t height, uint16_t bits) {
  std::vector<uint8_t> f(14 + 40, 0);
  f[0] = 'B';
  f[1] = 'M';
  Put32(f, 2, static_cast<uint32_t>(f.size()));
  Put32(f, 10, 14 + 40);
  Put32(f, 14, 40);
  Put32(f, 18, static_cast<uint32_t>(width));
  Put32(f, 22, static_cast<uint32_t>(height));
  Put16(f, 26, 1);
  Put16(f, 28, bits);
  return f;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST(ImageReaders, BmpWithoutItsRowsIsRefusedBeforeThePictureIsAllocated) {
  struct Case {
    int32_t width, height;
    uint16_t bits;
  };
  // The largest pictures the reader admits, and top-down rows.
  const Case cases[] = {{1 << 17, 2048, 32}, {1 << 14, 1 << 14, 24}, {1 << 17, -2048, 8},
                        {1 << 16, 4096, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " x " +
                 std::to_string(c.bits));
    const std::vector<uint8_t> file = HeaderOnlyBmp(c.width, c.height, c.bits);
    g_largestRequest = 0;
    try {
      rastello::DecodeBmp(file);
      ADD_FAILURE() << "a file without rows was accepted";
    } catch (const rastello::ImageError& e) {
      EXPECT_NE(std::string(e.what()).find("truncated"), std::string::npos) << e.what();
    }
    // Messages and the colour table are small; the picture would be megabytes.
    EXPECT_LT(g_largestRequest.load(), size_t{1} << 16);
  }
}

TEST(ImageReaders, TheFuzzersFileWithAHugeHeaderIsRefusedCheaply) {
  const std::vector<uint8_t> file =
      ReadFile(std::string(RX_FUZZ_CORPUS_DIR) + "/image_files/huge-header-no-rows.bmp");
  ASSERT_FALSE(file.empty());
  g_largestRequest = 0;
  EXPECT_THROW(rastello::DecodeBmp(file), rastello::ImageError);
  EXPECT_LT(g_largestRequest.load(), size_t{1} << 16);
}

TEST(ImageReaders, AFileWithItsRowsIsStillRead) {
  // 3 x 2 at 24 bits: rows of 12 bytes, all present.
  std::vector<uint8_t> file = HeaderOnlyBmp(3, 2, 24);
  for (int i = 0; i < 24; ++i) file.push_back(static_cast<uint8_t>(i * 7));
  Put32(file, 2, static_cast<uint32_t>(file.size()));
  const rastello::Dib dib = rastello::DecodeBmp(file);
  ASSERT_EQ(dib.width(), 3);
  ASSERT_EQ(dib.height(), 2);
  EXPECT_EQ(0, std::memcmp(dib.row(0), file.data() + 54, 24));
  // One byte short of the rows: refused.
  file.pop_back();
  EXPECT_THROW(rastello::DecodeBmp(file), rastello::ImageError);
}

}  // namespace
