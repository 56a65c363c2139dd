// The checked description of a locked DIB: every operation asks it whether the
// rows its header promises lie inside the block before touching them.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "frame/dib.h"

namespace {

using namespace rx::dib;

// Writes DIB headers into byte vectors by hand and checks how they are described and which row
// ranges are accepted. Describing a block and fitting its rows are separate steps: a description
// can exist although its table or rows lie beyond the block, and the row check then has to say no.
// Headers can therefore claim huge sizes while the vectors stay small.
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// A block of `bytes` bytes whose header claims the given geometry.
std::vector<uint8_t> Block(size_t bytes, int32_t width, int32_t height, uint16_t bits,
                           uint32_t clrUsed = 0, uint32_t headerSize = 40) {
  std::vector<uint8_t> b(bytes, 0);
  // A shorter block has no room for these fields and stays all zero.
  if (bytes >= 40) {
    Put32(&b[0], headerSize);
    Put32(&b[4], static_cast<uint32_t>(width));
    Put32(&b[8], static_cast<uint32_t>(height));
    b[14] = static_cast<uint8_t>(bits);
    b[15] = static_cast<uint8_t>(bits >> 8);
    Put32(&b[32], clrUsed);
  }
  return b;
}

// Joins the two steps the way a caller would: the offset found by the description, the stride from
// depth and width, and the height from the header.
bool PixelsFit(const Layout& layout) {
  return layout.RowsFit(layout.bitsOffset, RowStride(layout.header.biBitCount, layout.header.biWidth),
                        layout.header.biHeight);
}

TEST(DescribeDib, NeedsAFullInfoHeader) {
  std::vector<uint8_t> b = Block(40, 0, 0, 24);
  EXPECT_FALSE(DescribeDib(b.data(), 39).has_value());
  EXPECT_FALSE(DescribeDib(nullptr, 100).has_value());
  ASSERT_TRUE(DescribeDib(b.data(), 40).has_value());
  EXPECT_TRUE(PixelsFit(*DescribeDib(b.data(), 40))) << "an empty image fits its header";
}

TEST(DescribeDib, MeasuresTheTableAndFindsTheRows) {
  struct Case {
    const char* what;
    uint16_t bits;
    uint32_t clrUsed, headerSize, entries, tableBytes;
  };
  // Info header entries take 4 bytes and core header entries 3, so 256 entries give 1024 or 768.
  // 0x3FFFFFFF entries give 0xFFFFFFFC, the largest multiple of 4 that 32 bits hold.
  const Case cases[] = {
      {"8-bit", 8, 0, 40, 256, 1024},
      {"24-bit with 5 entries", 24, 5, 40, 5, 20},
      {"core header, 8 bits", 0, 0, 12, 256, 768},
      {"largest table that can be measured", 24, 0x3FFFFFFF, 40, 0x3FFFFFFF, 0xFFFFFFFC},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> b = Block(64, 3, 2, c.bits, c.clrUsed, c.headerSize);
    // The info header's depth field is 0 in this case, so the 256 entries can only come from byte
    // 10.
    if (c.headerSize == 12) b[10] = 8;  // bcBitCount
    const auto layout = DescribeDib(b.data(), b.size());
    ASSERT_TRUE(layout.has_value());
    EXPECT_EQ(layout->block, b.data());
    EXPECT_EQ(layout->blockBytes, 64u);
    EXPECT_EQ(layout->colorTableEntries, c.entries);
    EXPECT_EQ(layout->colorTableBytes, c.tableBytes);
    // Needs 64 bits: 40 + 0xFFFFFFFC is 0x100000024, which 32 bits would cut to 36.
    EXPECT_EQ(layout->bitsOffset, uint64_t{40} + c.tableBytes);
    EXPECT_EQ(layout->header.biWidth, 3);
  }
  std::vector<uint8_t> palette = Block(64, 3, 2, 24, 5);
  EXPECT_EQ(DescribeDib(palette.data(), palette.size())->bits(), palette.data() + 60);
  // 2^30 entries of 4 bytes would wrap the 32-bit table size to 0 and put the rows
  // straight after the header.
  std::vector<uint8_t> b = Block(64, 3, 2, 24, 0x40000000);
  EXPECT_FALSE(DescribeDib(b.data(), b.size()).has_value());
}

TEST(DescribeDib, RowsMustLieInsideTheBlock) {
  struct Case {
    const char* what;
    int32_t width, height;
    uint16_t bits;
    uint32_t clrUsed;
    size_t blockBytes;
    bool fits;
  };
  // A 3-pixel row at 24 bits is 9 bytes padded to 12, so two rows need 24. With 1000 table entries
  // the rows start at 4040. For width 0x7FFFFFFF the stride is 0x180000000, and four rows make
  // 0x600000000, whose low 32 bits are 0: a 32-bit product would seem to fit.
  const Case cases[] = {
      {"24-bit 3 x 2, exact", 3, 2, 24, 0, 40 + 24, true},
      {"24-bit 3 x 2, one byte short", 3, 2, 24, 0, 40 + 23, false},
      {"24-bit 3 x 2, spare bytes", 3, 2, 24, 0, 40 + 30, true},
      {"8-bit 5 x 3 with its table", 5, 3, 8, 0, 40 + 1024 + 24, true},
      {"8-bit 5 x 3, table but no rows", 5, 3, 8, 0, 40 + 1024, false},
      {"biClrUsed pushes the rows out", 3, 2, 24, 1000, 40 + 24, false},
      {"header promises 3 MB", 1000, 1000, 24, 0, 4096, false},
      {"negative height", 3, -2, 24, 0, 4096, false},
      {"negative width", -3, 2, 24, 0, 4096, false},
      {"stride x height beyond 2^32", 0x7FFFFFFF, 4, 24, 0, 4096, false},
      {"stride x height near 2^63", 0x7FFFFFFF, 0x7FFFFFFF, 32, 0, 4096, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> b = Block(c.blockBytes, c.width, c.height, c.bits, c.clrUsed);
    const auto layout = DescribeDib(b.data(), b.size());
    // The description must succeed even where the rows do not fit.
    ASSERT_TRUE(layout.has_value());
    EXPECT_EQ(PixelsFit(*layout), c.fits);
  }
}

TEST(Layout, HoldsAndRowsFitNeverWrap) {
  std::vector<uint8_t> b = Block(100, 0, 0, 24);
  const Layout layout = *DescribeDib(b.data(), b.size());
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  constexpr int64_t kMaxSigned = std::numeric_limits<int64_t>::max();
  EXPECT_TRUE(layout.Holds(0, 100));
  EXPECT_TRUE(layout.Holds(100, 0));
  EXPECT_TRUE(layout.Holds(60, 40));
  EXPECT_FALSE(layout.Holds(60, 41));
  // Offset 100 with no bytes is accepted as the end of the block, but 101 is already outside it,
  // even for an empty range.
  EXPECT_FALSE(layout.Holds(101, 0));
  EXPECT_FALSE(layout.Holds(kMax, 2)) << "offset + bytes wraps to 1";
  EXPECT_FALSE(layout.Holds(2, kMax));
  EXPECT_TRUE(layout.RowsFit(40, 12, 5));
  EXPECT_FALSE(layout.RowsFit(40, 12, 6));
  EXPECT_TRUE(layout.RowsFit(100, 12, 0));
  EXPECT_TRUE(layout.RowsFit(40, 0, kMaxSigned));
  // The product is +60, which would fit exactly, so the signs have to be checked before
  // multiplying.
  EXPECT_FALSE(layout.RowsFit(40, -12, -5)) << "a negative product is not a size";
  EXPECT_FALSE(layout.RowsFit(40, 12, -1));
  EXPECT_FALSE(layout.RowsFit(0, kMaxSigned, 4)) << "product beyond 64 bits";
  EXPECT_FALSE(layout.RowsFit(0, int64_t{1} << 32, int64_t{1} << 32)) << "product is 2^64";
  EXPECT_FALSE(layout.RowsFit(kMax, 1, 1));
}

}  // namespace
