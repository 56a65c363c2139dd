// The shared DIB routines: colour tables, strides, copies, results shaped like a
// source, the colour-space tag and the pixel and byte-index stores.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "frame/dib.h"
#include "test_dib.h"

namespace {

using namespace rx::dib;

// Checks the shared DIB routines from plain header arithmetic up to block allocation and pixel
// stores. Headers are laid out byte by byte, and expected sizes and offsets are given as numbers
// or worked out again in the test, so the routines are not compared with themselves. The block
// tests share a fixture that counts live blocks, and they use injected lock and allocation
// failures to show that nothing stays locked or allocated. The pixel tests run on plain vectors
// and check the bytes written and those left alone.
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// 40 bytes of header (or a core header padded to 40) laid out by hand.
std::array<uint8_t, 40> InfoHeader(uint16_t bits, uint32_t clrUsed) {
  std::array<uint8_t, 40> h{};
  Put32(&h[0], 40);
  Put16(&h[14], bits);
  Put32(&h[32], clrUsed);
  return h;
}
// A size other than 40 is read as a core header here, 108 and 124 included. The values at bytes 14
// and 32 are decoys: read as an info header they would give 5 entries and 20 bytes, which none of
// these cases expects.
std::array<uint8_t, 40> OtherHeader(uint32_t size, uint16_t coreBits) {
  std::array<uint8_t, 40> h{};
  Put32(&h[0], size);
  Put16(&h[10], coreBits);
  Put16(&h[14], 24);     // an info header's bit count, which a core header does not have
  Put32(&h[32], 5);      // nor a biClrUsed
  return h;
}

TEST(ColorTable, EntriesAndBytesByHeaderKindDepthAndClrUsed) {
  struct Case {
    const char* what;
    std::array<uint8_t, 40> header;
    uint32_t entries, bytes;
  };
  // With an info header a nonzero biClrUsed sets the number of entries at 8 and 24 bits; at 0 the
  // depth decides, and 1, 4 and 8 bits give 2, 16 and 256. Entries are 4 bytes there and 3 after a
  // core header, so 16 entries take 64 or 48.
  const Case cases[] = {
      {"8-bit, biClrUsed 0", InfoHeader(8, 0), 256, 1024},
      {"8-bit, biClrUsed 17", InfoHeader(8, 17), 17, 68},
      {"24-bit, biClrUsed 0", InfoHeader(24, 0), 0, 0},
      {"24-bit, biClrUsed 5", InfoHeader(24, 5), 5, 20},
      {"1-bit, biClrUsed 0", InfoHeader(1, 0), 2, 8},
      {"4-bit, biClrUsed 0", InfoHeader(4, 0), 16, 64},
      {"16-bit", InfoHeader(16, 0), 0, 0},
      {"32-bit", InfoHeader(32, 0), 0, 0},
      {"2-bit", InfoHeader(2, 0), 0, 0},
      {"core header, 4 bits", OtherHeader(12, 4), 16, 48},
      {"core header, 8 bits", OtherHeader(12, 8), 256, 768},
      {"core header, 24 bits", OtherHeader(12, 24), 0, 0},
      {"v4 size read as core header", OtherHeader(108, 1), 2, 6},
      {"v5 size read as core header", OtherHeader(124, 8), 256, 768},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ColorTableEntries(c.header.data()), c.entries);
    EXPECT_EQ(ColorTableBytes(c.header.data()), c.bytes);
  }
}

TEST(ColorTable, PixelsStartAfterTheTable) {
  std::vector<uint8_t> block(200);
  std::array<uint8_t, 40> h = InfoHeader(24, 5);
  std::memcpy(block.data(), h.data(), 40);
  // The five entries of 4 bytes put the rows at 40 + 20. The core header below also counts 40
  // bytes for the header, although its size field says 12.
  EXPECT_EQ(DibBits(block.data()), block.data() + 60);
  h = OtherHeader(12, 4);
  std::memcpy(block.data(), h.data(), 40);
  EXPECT_EQ(DibBits(block.data()), block.data() + 88) << "40 bytes plus 16 three-byte entries";
}

TEST(Header, FieldsAreLittleEndianAtTheirOffsets) {
  Header h;
  h.biSize = 40;
  h.biWidth = -2;
  h.biHeight = 0x01020304;
  h.biPlanes = 1;
  h.biBitCount = 0x0A0B;
  h.biCompression = 13;
  h.biSizeImage = 0xA1B2C3D4;
  h.biXPelsPerMeter = 2835;
  h.biYPelsPerMeter = -1;
  h.biClrUsed = 7;
  h.biClrImportant = 0x80000000;
  // One byte longer than the header, so that a write past the end changes the guard value.
  uint8_t bytes[41];
  std::memset(bytes, 0xEE, sizeof bytes);
  WriteHeader(bytes, h);
  // Values with unequal bytes expose a wrong byte order: 2835 is 0x0B13 and must appear as 0x13,
  // 0x0B, and the width -2 as 0xFE followed by three 0xFF.
  const uint8_t expected[40] = {40, 0, 0, 0,  0xFE, 0xFF, 0xFF, 0xFF, 4,    3,    2,    1,   1,    0,
                                0x0B, 0x0A,   13, 0, 0, 0,  0xD4, 0xC3, 0xB2, 0xA1, 0x13, 0x0B, 0,
                                0, 0xFF, 0xFF, 0xFF, 0xFF, 7,    0,    0,    0,    0,    0,    0,   0x80};
  EXPECT_EQ(std::memcmp(bytes, expected, 40), 0);
  EXPECT_EQ(bytes[40], 0xEE) << "nothing past the header";
  const Header back = ReadHeader(bytes);
  EXPECT_EQ(std::memcmp(&back, &h, sizeof h), 0);
}

TEST(RowStride, PadsRowsToFourBytes) {
  struct Case {
    int64_t bits, width, stride;
  };
  // Width 3 at 24 bits is 72 bits, rounded up to 96, or 12 bytes. The last case has 51539607528
  // bits in a row, so both the bit count and the stride need more than 32 bits.
  const Case cases[] = {{24, 0, 0},   {24, 1, 4},   {24, 2, 8},    {24, 3, 12},
                        {24, 4, 12},  {24, 5, 16},  {32, 3, 12},   {8, 5, 8},
                        {4, 9, 8},    {1, 1, 4},    {1, 32, 4},    {1, 33, 8},
                        {16, 3, 8},   {24, 0x7FFFFFFF, 6442450944}};
  for (const Case& c : cases)
    EXPECT_EQ(RowStride(c.bits, c.width), c.stride) << c.bits << " bits, width " << c.width;
}

// Gives each block test a starting count of live blocks. A test that frees what it made passes the
// final check, and one that loses a handle fails there even if its own checks passed.
class BlockRoutines : public ::testing::Test {
 protected:
  void SetUp() override { baseline_ = RxLiveBlockCount(); }
  void TearDown() override {
    // Injected failures are switched off here too, because a test that stops early at a failed
    // assertion would otherwise hand them on to the next test.
    RxFailAllocation(0, 0);
    RxFailLock(0, 0);
    EXPECT_EQ(RxLiveBlockCount(), baseline_) << "a block was left behind";
  }
  size_t baseline_ = 0;
};

TEST_F(BlockRoutines, DuplicateCopiesEveryByteOfTheBlock) {
  rxtest::Image photo = rxtest::LoadSample("coffee.png");
  // The one-byte block has no room for a header, so the copy's length has to come from the block's
  // size and not from header fields.
  HGLOBAL sources[] = {rxtest::MakeDib(photo),
                       rxtest::MakeDib(rxtest::RandomImage(7, 5, 8, 1), UINT32_MAX, 3),
                       GlobalAlloc(GHND, 1)};
  for (HGLOBAL source : sources) {
    HGLOBAL copy = DuplicateDib(source);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, source);
    EXPECT_EQ(GlobalSize(copy), GlobalSize(source));
    EXPECT_EQ(rxtest::BlockBytes(copy), rxtest::BlockBytes(source));
    EXPECT_EQ(rxtest::LockCountOf(source), 0u);
    EXPECT_EQ(rxtest::LockCountOf(copy), 0u);
    GlobalFree(copy);
    GlobalFree(source);
  }
}

TEST_F(BlockRoutines, DuplicateOfNullEmptyOrDeadHandleIsNull) {
  // A block of no bytes and a handle already freed must both give null, just as a null handle
  // does.
  HGLOBAL empty = GlobalAlloc(GHND, 0);
  HGLOBAL dead = GlobalAlloc(GHND, 50);
  GlobalFree(dead);
  for (HGLOBAL h : {HGLOBAL{nullptr}, empty, dead}) EXPECT_EQ(DuplicateDib(h), nullptr);
  GlobalFree(empty);
}

TEST_F(BlockRoutines, DuplicateFailsCleanlyAtEverySite) {
  HGLOBAL source = rxtest::MakeDib(rxtest::RandomImage(5, 3, 24, 2));
  const std::vector<uint8_t> original = rxtest::BlockBytes(source);
  const size_t live = RxLiveBlockCount();
  HGLOBAL copy = nullptr;
  int failures = 0;
  // The first function is run again and again with a different step made to fail, and the second
  // checks each run. A null copy means that nothing may be left allocated; a copy that did come
  // back must be complete, and is freed here so that the next run starts from the same count.
  rxtest::SweepFailures([&] { copy = DuplicateDib(source); },
                        [&](const rxtest::FailureSite& site) {
                          SCOPED_TRACE(site.Describe());
                          EXPECT_EQ(rxtest::LockCountOf(source), 0u);
                          if (copy == nullptr) {
                            ++failures;
                            EXPECT_EQ(RxLiveBlockCount(), live);
                          } else {
                            EXPECT_EQ(rxtest::BlockBytes(copy), original);
                            GlobalFree(copy);
                          }
                        });
  // The allocation, the source lock and the copy's lock, each once and for good.
  EXPECT_EQ(failures, 6);
  EXPECT_EQ(rxtest::BlockBytes(source), original);
  GlobalFree(source);
}

// The result a "like" allocation must produce, worked out from the source header.
void ExpectShapedLike(HGLOBAL result, const BITMAPINFOHEADER& source, uint16_t bits) {
  const auto w = static_cast<size_t>(source.biWidth), h = static_cast<size_t>(source.biHeight);
  // At 32 bits rows need no padding. At 24 bits they round up to four bytes: width 5 gives 15,
  // then 18 / 4 * 4 = 16.
  const size_t stride = bits == 32 ? 4 * w : (3 * w + 3) / 4 * 4;
  ASSERT_EQ(GlobalSize(result), 40 + stride * h);
  std::vector<uint8_t> bytes = rxtest::BlockBytes(result);
  BITMAPINFOHEADER expected = source;
  expected.biBitCount = bits;
  expected.biCompression = 0;
  expected.biSizeImage = static_cast<DWORD>(stride * h);
  EXPECT_EQ(std::memcmp(bytes.data(), &expected, 40), 0) << "header: the source's, three fields set";
  for (size_t i = 40; i < bytes.size(); ++i) ASSERT_EQ(bytes[i], 0) << "byte " << i;
}

TEST_F(BlockRoutines, AllocLikeGivesTheSourceHeaderAndZeroRows) {
  // The worked sizes: a 3 x 2 image has 24 image bytes at either depth.
  HGLOBAL source32 = rxtest::MakeDib(rxtest::RandomImage(3, 2, 32, 3));
  HGLOBAL source24 = rxtest::MakeDib(rxtest::RandomImage(3, 2, 24, 4));
  const std::vector<uint8_t> before32 = rxtest::BlockBytes(source32);
  HGLOBAL r24 = AllocDib24Like(source32);
  HGLOBAL r32 = AllocDib32Like(source24);
  ASSERT_NE(r24, nullptr);
  ASSERT_NE(r32, nullptr);
  EXPECT_EQ(GlobalSize(r24), 64u);
  EXPECT_EQ(rxtest::HeaderOf(r24).biSizeImage, 24u);
  EXPECT_EQ(rxtest::HeaderOf(r24).biBitCount, 24);
  EXPECT_EQ(GlobalSize(r32), 64u);
  EXPECT_EQ(rxtest::HeaderOf(r32).biSizeImage, 24u);
  EXPECT_EQ(rxtest::HeaderOf(r32).biBitCount, 32);
  EXPECT_EQ(rxtest::BlockBytes(source32), before32) << "the source is not changed";
  for (HGLOBAL h : {source32, source24, r24, r32}) EXPECT_EQ(rxtest::LockCountOf(h), 0u);
  for (HGLOBAL h : {source32, source24, r24, r32}) GlobalFree(h);

  // Small widths, a tagged source and a palette image (whose table is not copied).
  for (uint16_t sourceBits : {8, 24, 32}) {
    // Ten widths pass through each possible padding at 24 bits, 0 to 3 bytes, and width 0 gives a
    // result of the header alone.
    for (int32_t width = 0; width <= 9; ++width) {
      SCOPED_TRACE(testing::Message() << sourceBits << " bits, width " << width);
      rxtest::Image image = rxtest::RandomImage(width, 3, sourceBits, uint32_t(width));
      // Result headers must hold compression 0, so a nonzero value here shows whether the field is
      // reset or merely copied.
      image.compression = 12;
      image.clrUsed = sourceBits == 8 ? 256 : 0;
      HGLOBAL source = rxtest::MakeDib(image);
      const BITMAPINFOHEADER header = rxtest::HeaderOf(source);
      for (uint16_t bits : {24, 32}) {
        HGLOBAL result = bits == 24 ? AllocDib24Like(source) : AllocDib32Like(source);
        ASSERT_NE(result, nullptr);
        ExpectShapedLike(result, header, bits);
        GlobalFree(result);
      }
      GlobalFree(source);
    }
  }
}

TEST_F(BlockRoutines, AllocLikeRefusesWhatItCannotShape) {
  // Patches the dimensions of a real 1 x 1 DIB, so the block itself can be locked and is big
  // enough for its header, and the claimed geometry alone causes the refusal.
  auto withGeometry = [](int32_t width, int32_t height) {
    HGLOBAL h = rxtest::MakeDib(rxtest::BlankImage(1, 1, 24));
    auto* p = static_cast<uint8_t*>(GlobalLock(h));
    Put32(p + 4, static_cast<uint32_t>(width));
    Put32(p + 8, static_cast<uint32_t>(height));
    GlobalUnlock(h);
    return h;
  };
  // One byte short of a full header.
  HGLOBAL tiny = GlobalAlloc(GHND, 39);
  HGLOBAL dead = GlobalAlloc(GHND, 40);
  GlobalFree(dead);
  // For 40000 x 40000 the rows come to 4,800,000,000 bytes at 24 bits and 6,400,000,000 at 32,
  // while a 32-bit size field ends at 4,294,967,295. The negative dimensions are refused too, so
  // these routines make results only for bottom-up images.
  std::vector<HGLOBAL> refused = {
      nullptr, tiny, dead,
      withGeometry(-3, 2),   withGeometry(3, -2),  // top-down and mirrored headers
      withGeometry(0x7FFFFFFF, 0x7FFFFFFF),        // beyond 64 bits in the Part's i32 maths
      withGeometry(40000, 40000),                  // 4.8 GB: more than biSizeImage records
  };
  for (HGLOBAL h : refused) {
    SCOPED_TRACE(testing::Message() << GlobalSize(h) << " bytes");
    // Also starts the allocation count afresh; otherwise the blocks made for the list above would
    // be counted below.
    RxFailAllocation(0, 0);
    EXPECT_EQ(AllocDib24Like(h), nullptr);
    EXPECT_EQ(AllocDib32Like(h), nullptr);
    EXPECT_EQ(RxAllocationCount(), 0u) << "refused before allocating";
    if (h) {
      EXPECT_EQ(rxtest::LockCountOf(h), 0u);
    }
  }
  for (HGLOBAL h : refused) GlobalFree(h);
}

TEST_F(BlockRoutines, AllocLikeFailsCleanlyAtEverySite) {
  HGLOBAL source = rxtest::MakeDib(rxtest::RandomImage(6, 4, 24, 5));
  const size_t live = RxLiveBlockCount();
  // Both depths go through the same sweep, so each must release the source lock and the new block
  // on its own failing paths.
  for (auto alloc : {&AllocDib24Like, &AllocDib32Like}) {
    HGLOBAL result = nullptr;
    int failures = 0;
    rxtest::SweepFailures([&] { result = alloc(source); },
                          [&](const rxtest::FailureSite& site) {
                            SCOPED_TRACE(site.Describe());
                            EXPECT_EQ(rxtest::LockCountOf(source), 0u);
                            if (result == nullptr) {
                              ++failures;
                              EXPECT_EQ(RxLiveBlockCount(), live);
                            } else {
                              // A width of 6 takes 18 bytes padded to 20 at 24 bits, and 24 bytes
                              // at 32. With four rows the blocks are 120 and 136 bytes.
                              EXPECT_EQ(GlobalSize(result), 40u + (alloc == &AllocDib24Like ? 20u : 24u) * 4);
                              EXPECT_EQ(rxtest::LockCountOf(result), 0u);
                              GlobalFree(result);
                            }
                          });
    EXPECT_EQ(failures, 6) << "the source lock, the allocation, the result's lock";
  }
  GlobalFree(source);
}

TEST_F(BlockRoutines, ColorTagIsBiCompressionOrNoTag) {
  rxtest::Image image = rxtest::BlankImage(2, 2, 24);
  image.compression = 13;
  HGLOBAL tagged = rxtest::MakeDib(image);
  HGLOBAL tiny = GlobalAlloc(GHND, 20);
  HGLOBAL dead = GlobalAlloc(GHND, 40);
  GlobalFree(dead);
  EXPECT_EQ(GetDibColorTag(tagged), 13u);
  EXPECT_EQ(GetDibColorTag(nullptr), kNoTag);
  EXPECT_EQ(GetDibColorTag(dead), kNoTag);
  EXPECT_EQ(GetDibColorTag(tiny), kNoTag) << "too small to hold a header";
  // Makes the first lock fail, so a valid tagged block must still answer that it has no tag. The
  // injection is cleared again before the block is used further.
  RxFailLock(1, 0);
  EXPECT_EQ(GetDibColorTag(tagged), kNoTag);
  RxFailLock(0, 0);
  EXPECT_EQ(rxtest::LockCountOf(tagged), 0u);
  GlobalFree(tagged);
  GlobalFree(tiny);
}

TEST(ColorTag, MatchesOnlyItsOwnIdsTag) {
  const uint32_t tags[] = {0, 1, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 0xFFFFFFFF};
  for (int32_t id = -1; id <= 11; ++id) {
    for (uint32_t tag : tags) {
      // Id 1 goes with tag 0, and ids 2 to 9 with tags 10 to 17, so id 4 matches 12. Tags 1, 9 and
      // 18 lie just outside these values, and ids -1, 0, 10 and 11 match nothing. Widening the tag
      // keeps 0xFFFFFFFF a large positive number instead of -1.
      const bool expected = (id == 1 && tag == 0) || (id >= 2 && id <= 9 && int64_t(tag) == id + 8);
      EXPECT_EQ(ColorTagMatches(id, tag), expected) << "id " << id << " tag " << tag;
    }
  }
  EXPECT_FALSE(ColorTagMatches(10, 12)) << "12 is the tag of id 4, not 10";
}

TEST(PixelAccess, RowZeroIsTheLastRowInMemory) {
  // 2 x 3 at 24 bits: stride 8, 24 image bytes; byte i holds i.
  uint8_t bits[24];
  for (int i = 0; i < 24; ++i) bits[i] = static_cast<uint8_t>(i);
  uint8_t rgb[3] = {};
  // Row 0 starts at 24 - 8 = 16, and pixel 1 lies 3 bytes further, at 19. Memory holds blue,
  // green, red as 19, 20, 21, so the red-first result reads 21, 20, 19.
  EXPECT_EQ(GetPixelRGB(rgb, bits, 1, 0, 24, 8), rgb);
  EXPECT_EQ(rgb[0], 21);
  EXPECT_EQ(rgb[1], 20);
  EXPECT_EQ(rgb[2], 19);
}

TEST(PixelAccess, PutWritesBlueGreenRedWhereGetReads) {
  for (int32_t width = 1; width <= 9; ++width) {
    const int32_t height = 4, stride = (3 * width + 3) / 4 * 4, imageBytes = stride * height;
    // The same filler goes into the expected bytes, so a store that strays into the padding makes
    // the two vectors differ.
    std::vector<uint8_t> bits(size_t(imageBytes), 0xEE);
    std::vector<uint8_t> expected = bits;
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        // The third value stays below 256, at most 8 * 16 + 3 = 131, and differs for each pixel,
        // so two swapped pixels cannot go unnoticed.
        const uint8_t rgb[3] = {uint8_t(x), uint8_t(y), uint8_t(x * 16 + y)};
        EXPECT_EQ(PutPixelRGB(bits.data(), x, y, rgb, imageBytes, stride), 1);
        // Rows are stored bottom-up: with height 4, y = 0 goes to the fourth row in memory.
        const size_t at = size_t(height - 1 - y) * size_t(stride) + 3 * size_t(x);
        expected[at] = rgb[2];
        expected[at + 1] = rgb[1];
        expected[at + 2] = rgb[0];
      }
    }
    EXPECT_EQ(bits, expected) << "width " << width << ": padding untouched";
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        uint8_t rgb[3];
        GetPixelRGB(rgb, bits.data(), x, y, imageBytes, stride);
        EXPECT_EQ(rgb[0], x);
        EXPECT_EQ(rgb[1], y);
        EXPECT_EQ(rgb[2], x * 16 + y);
      }
    }
  }
}

TEST(ByteIndexStores, PackAndReverseTriples) {
  const uint8_t v[3] = {10, 20, 30};
  std::vector<uint8_t> dst(30, 0);
  for (int32_t k : {0, 1, 2, 3}) {
    std::fill(dst.begin(), dst.end(), 0);
    // Indices 8 to 11 all divide by 4 to 2, and triple 2 starts at byte 6, so repeated calls for
    // the bytes of one unit write the same place. The order of the values is kept.
    EXPECT_EQ(PackTriple(dst.data(), k + 8, v), 1);  // the unit at bytes 8..11 is triple 2
    EXPECT_EQ(dst[6], 10);
    EXPECT_EQ(dst[7], 20);
    EXPECT_EQ(dst[8], 30);
    EXPECT_EQ(std::count(dst.begin(), dst.end(), 0), 27);
  }
  std::fill(dst.begin(), dst.end(), 0);
  // Here the index is the byte offset itself, with no division, and the three values are stored
  // last to first.
  EXPECT_EQ(PutTripleReversed(dst.data(), 5, v), 1);
  EXPECT_EQ(dst[5], 30);
  EXPECT_EQ(dst[6], 20);
  EXPECT_EQ(dst[7], 10);
  EXPECT_EQ(std::count(dst.begin(), dst.end(), 0), 27);
}

TEST(ByteIndexStores, EveryByteOfAPixelMapsToThatPixelAtTheOtherDepth) {
  const uint8_t v[4] = {1, 2, 3, 4};
  for (int32_t width = 1; width <= 9; ++width) {
    SCOPED_TRACE(width);
    const int32_t height = 3;
    // The two strides differ in more than pixel size because 24-bit rows may be padded. At width 3
    // both are 12.
    const int32_t s24 = (24 * width + 31) / 32 * 4, s32 = 4 * width;
    std::vector<uint8_t> d24(size_t(s24 * height)), d32(size_t(s32 * height));
    for (int32_t row = 0; row < height; ++row) {
      for (int32_t x = 0; x < width; ++x) {
        const size_t p24 = size_t(row * s24 + 3 * x), p32 = size_t(row * s32 + 4 * x);
        for (int32_t byte = 0; byte < 4; ++byte) {
          std::fill(d24.begin(), d24.end(), 0);
          // Any of the four bytes of a 32-bit pixel, the fourth included, must lead to the same
          // 24-bit pixel.
          EXPECT_EQ(PutTriple24From32Index(d24.data(), row * s32 + 4 * x + byte, v, width), 1);
          ASSERT_EQ(d24[p24], 3);
          ASSERT_EQ(d24[p24 + 1], 2);
          ASSERT_EQ(d24[p24 + 2], 1);
          // The values written are all nonzero, so counting zeros proves that no other byte was
          // touched.
          ASSERT_EQ(std::count(d24.begin(), d24.end(), 0), ptrdiff_t(d24.size() - 3));
        }
        for (int32_t byte = 0; byte < 3; ++byte) {
          std::fill(d32.begin(), d32.end(), 0);
          // The row has to be split off before dividing by 3. At width 3, index 12 is the first
          // pixel of row 1 and belongs at byte 12, while 12 / 3 = 4 taken over the whole image
          // would give byte 16.
          EXPECT_EQ(PutQuad32From24Index(d32.data(), row * s24 + 3 * x + byte, v, width), 1);
          ASSERT_EQ(d32[p32], 4);
          ASSERT_EQ(d32[p32 + 1], 3);
          ASSERT_EQ(d32[p32 + 2], 2);
          ASSERT_EQ(d32[p32 + 3], 1);
          ASSERT_EQ(std::count(d32.begin(), d32.end(), 0), ptrdiff_t(d32.size() - 4));
        }
      }
    }
  }
}

}  // namespace
