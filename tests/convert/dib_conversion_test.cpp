// ConvertDIBColorSpace: worked examples, the failure table, and every pair of ids
// against the byte loop restated in reference.cpp.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "blocks.h"
#include "reference.h"
#include "test_dib.h"

namespace convtest {
namespace {

using rxtest::Image;

// The bytes go in as blue, green, red, the order of a 24-bit DIB row. Three bytes are padded to a
// four-byte row, so the fourth byte of `rows` is padding.
Image OnePixel(uint8_t b, uint8_t g, uint8_t r) {
  Image image = rxtest::BlankImage(1, 1, 24);
  image.rows[0] = b, image.rows[1] = g, image.rows[2] = r;
  return image;
}

// Cuts the rows to `count` bytes so that padding stays out of the comparison; `count` must not
// exceed the bytes the rows hold, since the range is copied unchecked.
std::vector<uint8_t> Pixels(HGLOBAL block, size_t count) {
  const Image image = rxtest::ReadDib(block);
  return {image.rows.begin(), image.rows.begin() + static_cast<ptrdiff_t>(count)};
}

TEST(ConvertDib, WorkedExampleOfOnePixel) {
  Block src = MakeBlock(OnePixel(50, 100, 200));

  // Each byte becomes 255 minus itself: 255 − 50 = 205, 255 − 100 = 155, 255 − 200 = 55. The
  // position of each component stays, so the row reads Y, M, C.
  Block cmy(ConvertDIBColorSpace(src.get(), kRGB, kCMY, 0, nullptr));
  ASSERT_TRUE(cmy);
  EXPECT_EQ(GetLastColorConvertError(), 0u);
  EXPECT_EQ(Pixels(cmy.get(), 3), (std::vector<uint8_t>{205, 155, 55}));
  EXPECT_EQ(rxtest::HeaderOf(cmy.get()).biCompression, 11u);

  // The complements are C 55, M 155 and Y 205. Their minimum, 55, becomes K and is taken from
  // each, giving C 0, M 100, Y 150. Stored in reverse, that is K, Y, M, C: 55, 150, 100, 0.
  Block cmyk(ConvertDIBColorSpace(src.get(), kRGB, kCMYK, 0, nullptr));
  ASSERT_TRUE(cmyk);
  EXPECT_EQ(rxtest::HeaderOf(cmyk.get()).biBitCount, 32);
  EXPECT_EQ(rxtest::HeaderOf(cmyk.get()).biCompression, 12u);
  EXPECT_EQ(Pixels(cmyk.get(), 4), (std::vector<uint8_t>{55, 150, 100, 0}));

  // K is added back to each ink before the complement: 255 − (0 + 55) = 200 for red, 255 − (100 +
  // 55) = 100 for green, 255 − (150 + 55) = 50 for blue. Nothing saturates here, so the round trip
  // is exact.
  Block back(ConvertDIBColorSpace(cmyk.get(), kCMYK, kRGB, 0, nullptr));
  ASSERT_TRUE(back);
  EXPECT_EQ(rxtest::HeaderOf(back.get()).biBitCount, 24);
  EXPECT_EQ(rxtest::HeaderOf(back.get()).biCompression, 0u);
  EXPECT_EQ(Pixels(back.get(), 3), (std::vector<uint8_t>{50, 100, 200}));
}

// A 24-bit RGB image 4 × 3 with random pixels.
Image SmallRgb() { return rxtest::RandomImage(4, 3, 24, 7); }

struct StatusCase {
  std::string name;
  // A function rather than a block, so that the loop builds each source just before its call and
  // frees it at the end of that case.
  std::function<Block()> make;  // the source block (may be empty)
  uint32_t from, to;
  // `kSameHandle` expects the source handle itself, which `src` still owns; `kNewBlock` expects a
  // second block that the caller must free.
  enum { kNull, kSameHandle, kNewBlock } result;
  // Checked beside the result because a null result does not imply a nonzero code: several cases
  // expect null with status 0.
  uint32_t status;
};

TEST(ConvertDib, FailureTable) {
  // Both lambdas capture by value, since the inner one runs after the outer call has returned and
  // its arguments are gone.
  const auto tagged = [](uint16_t bits, uint32_t tag) {
    return [=] {
      Image image = rxtest::RandomImage(4, 3, bits, 3);
      image.compression = tag;
      return MakeBlock(image);
    };
  };
  const auto rgb = tagged(24, 0);
  // Patches the finished block, so its size still fits the original image while the header claims
  // another. A 4 × 3 image has 36 bytes of rows; height 4 needs 48, and width 5 needs three rows
  // of 16, also 48.
  const auto patched = [](Image image, size_t at, uint32_t value) {
    return [=] {
      Block block = MakeBlock(image);
      PatchU32(block.get(), at, value);
      return block;
    };
  };
  // Five entries of four bytes make the 20 bytes of the table; the CMYK image below has two
  // entries, 8 bytes.
  Image withTable = SmallRgb();
  withTable.clrUsed = 5;
  withTable.colorTable.assign(20, 0x11);
  Image cmykWithTable = rxtest::RandomImage(4, 3, 32, 5);
  cmykWithTable.compression = 12;
  cmykWithTable.clrUsed = 2;
  cmykWithTable.colorTable.assign(8, 0x22);

  // The cases also pin the order of the checks. Bad ids give 2 even without an image, while valid
  // ids without one give 0. A wrong tag or a 1-bit image is refused even when both ids are equal,
  // but a 32-bit RGB image is handed back for equal ids and fails with 4 only when it must be
  // converted.
  const std::vector<StatusCase> cases = {
      {"from 0, no image", [] { return Block(); }, 0, kRGB, StatusCase::kNull, 2},
      {"from 11, no image", [] { return Block(); }, 11, kRGB, StatusCase::kNull, 2},
      {"to 0", rgb, kRGB, 0, StatusCase::kNull, 2},
      {"to 11", rgb, kRGB, 11, StatusCase::kNull, 2},
      {"valid ids, no image", [] { return Block(); }, kRGB, kYUV, StatusCase::kNull, 0},
      {"plain RGB given as YUV", rgb, kYUV, kRGB, StatusCase::kNull, 2},
      {"YUV image given as RGB", tagged(24, 10), kRGB, kYUV, StatusCase::kNull, 2},
      {"RGB given as id 10", rgb, kUCR, kRGB, StatusCase::kNull, 2},
      {"CMYK image given as id 10", tagged(32, 12), kUCR, kRGB, StatusCase::kNull, 2},
      {"same ids, RGB", rgb, kRGB, kRGB, StatusCase::kSameHandle, 0},
      {"same ids, HSV", tagged(24, 14), kHSV, kHSV, StatusCase::kSameHandle, 0},
      {"same ids, CMYK", tagged(32, 12), kCMYK, kCMYK, StatusCase::kSameHandle, 0},
      {"same ids, wrong tag", rgb, kLAB, kLAB, StatusCase::kNull, 2},
      {"8-bit image", tagged(8, 0), kRGB, kYUV, StatusCase::kNull, 0},
      {"16-bit image", tagged(16, 0), kRGB, kYUV, StatusCase::kNull, 0},
      {"1-bit image, same ids", tagged(1, 0), kRGB, kRGB, StatusCase::kNull, 0},
      // Decisions of this library, beyond the plain failure table:
      {"32-bit RGB image converted", tagged(32, 0), kRGB, kYUV, StatusCase::kNull, 4},
      {"32-bit RGB image, same ids", tagged(32, 0), kRGB, kRGB, StatusCase::kSameHandle, 0},
      {"rows beyond the block", patched(SmallRgb(), kHeightAt, 4), kRGB, kYUV, StatusCase::kNull,
       4},
      {"width beyond the block", patched(SmallRgb(), kWidthAt, 5), kRGB, kHSI, StatusCase::kNull,
       4},
      {"CMYK rows beyond the block", patched(RandomTaggedImage(4, 3, kCMYK, 1), kHeightAt, 4),
       kCMYK, kRGB, StatusCase::kNull, 4},
      {"header-sized block short of a header", [] { return Block(GlobalAlloc(GHND, 39)); }, kRGB,
       kYUV, StatusCase::kNull, 4},
      {"top-down rows", patched(SmallRgb(), kHeightAt, uint32_t(-3)), kRGB, kYUV, StatusCase::kNull,
       4},
      {"negative width", patched(SmallRgb(), kWidthAt, uint32_t(-4)), kRGB, kYUV, StatusCase::kNull,
       4},
      {"colour table, to CMYK (no room for it)", [=] { return MakeBlock(withTable); }, kRGB, kCMYK,
       StatusCase::kNull, 4},
      {"colour table, from CMYK (no room for it)", [=] { return MakeBlock(cmykWithTable); }, kCMYK,
       kRGB, StatusCase::kNull, 4},
      {"no rows, to CMYK", [] { return MakeBlock(rxtest::BlankImage(4, 0, 24)); }, kRGB, kCMYK,
       StatusCase::kNewBlock, 0},
      {"colour table, to YUV", [=] { return MakeBlock(withTable); }, kRGB, kYUV,
       StatusCase::kNewBlock, 0},
      {"8-bit block tagged CMYK, read as 32-bit rows", tagged(8, 12), kCMYK, kRGB,
       StatusCase::kNull, 4},
      {"24-bit block tagged CMYK that holds the 32-bit rows",
       [] {
         // Read as 32-bit pixels, 4 × 3 needs 48 bytes. The 24-bit rows give 36 and the 12 extra
         // bytes requested from `MakeDib` supply the rest.
         Image image = rxtest::RandomImage(4, 3, 24, 9);
         image.compression = 12;
         return Block(rxtest::MakeDib(image, UINT32_MAX, 12));
       },
       kCMYK, kRGB, StatusCase::kNewBlock, 0},
  };
  for (const StatusCase& c : cases) {
    SCOPED_TRACE(c.name);
    Block src = c.make();
    const std::vector<uint8_t> before =
        src ? rxtest::BlockBytes(src.get()) : std::vector<uint8_t>{};
    // Counted after the source exists, so that any difference after the call comes from the
    // conversion.
    const size_t live = RxLiveBlockCount();
    HGLOBAL out = ConvertDIBColorSpace(src.get(), c.from, c.to, 0, nullptr);
    EXPECT_EQ(GetLastColorConvertError(), c.status);
    switch (c.result) {
      case StatusCase::kNull:
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(RxLiveBlockCount(), live);
        break;
      case StatusCase::kSameHandle:
        EXPECT_EQ(out, src.get());
        EXPECT_EQ(RxLiveBlockCount(), live);
        break;
      case StatusCase::kNewBlock:
        EXPECT_NE(out, nullptr);
        EXPECT_NE(out, src.get());
        // The expectations above do not stop the test, so this guard keeps a wrongly returned
        // source handle from being freed here and again by `src`.
        if (out && out != src.get()) GlobalFree(out);
        break;
    }
    // Holds for every outcome, success included: the source is neither modified nor left locked.
    if (src) {
      EXPECT_EQ(rxtest::BlockBytes(src.get()), before);
      EXPECT_EQ(rxtest::LockCountOf(src.get()), 0u);
    }
  }
}

// Every ordered pair of distinct ids, on images of the widths where padding and
// row ends break, with random bytes in the row padding: the result block must
// be exactly what the byte loop yields, padding of a copied image included.
TEST(ConvertDib, EveryPairMatchesTheByteLoop) {
  // The source ids stop at `kLAB` because `kUCR` is refused as a source, as the failure table
  // shows; it is still a valid target.
  for (uint32_t from = kRGB; from <= kLAB; ++from) {
    for (uint32_t to = kRGB; to <= kUCR; ++to) {
      if (from == to) continue;
      // At 24 bits, widths 1, 2 and 3 leave 1, 2 and 3 bytes of padding, and width 4 leaves none.
      for (int32_t width : {1, 2, 3, 4, 5, 7, 33}) {
        SCOPED_TRACE(std::string(NameOf(from)) + " to " + NameOf(to) + ", width " +
                     std::to_string(width));
        Image image = RandomTaggedImage(width, 3, from, from * 100 + to + uint32_t(width));
        // Starts at the first byte after the pixels: for width 1 at 24 bits that is byte 3, set to
        // 0xA3. A 32-bit row has no padding, so the inner loop does nothing.
        for (int32_t y = 0; y < image.height; ++y)
          for (size_t i = size_t(image.bits / 8) * size_t(width); i < image.stride(); ++i)
            image.row(y)[i] = static_cast<uint8_t>(0xA0 + i);
        Block src = MakeBlock(image);
        Block out(ConvertDIBColorSpace(src.get(), from, to, 0, nullptr));
        ASSERT_TRUE(out) << "status " << GetLastColorConvertError();
        EXPECT_EQ(GetLastColorConvertError(), 0u);
        // Built by the same `MakeBlock` as the source, so the comparison covers header and size as
        // well as pixels.
        Block expected = MakeBlock(ReferenceConvertImage(image, from, to));
        EXPECT_EQ(rxtest::BlockBytes(out.get()), rxtest::BlockBytes(expected.get()));
        EXPECT_EQ(rxtest::LockCountOf(out.get()), 0u);
        EXPECT_EQ(rxtest::LockCountOf(src.get()), 0u);
      }
    }
  }
}

// A 24-bit image whose header declares a colour table: its pixels start after the
// table, in the source and in the copy.
TEST(ConvertDib, PixelsAfterAColourTable) {
  Image image = rxtest::RandomImage(5, 2, 24, 11);
  image.clrUsed = 5;
  // Twenty different values, so a table shifted or partly overwritten in the copy shows up.
  for (int i = 0; i < 20; ++i) image.colorTable.push_back(static_cast<uint8_t>(i));
  Block src = MakeBlock(image);
  // The target must be a 24-bit space other than RGB: going to CMYK with a colour table fails with
  // 4.
  Block out(ConvertDIBColorSpace(src.get(), kRGB, kHSV, 0, nullptr));
  ASSERT_TRUE(out);
  Block expected = MakeBlock(ReferenceConvertImage(image, kRGB, kHSV));
  EXPECT_EQ(rxtest::BlockBytes(out.get()), rxtest::BlockBytes(expected.get()));
}

}  // namespace
}  // namespace convtest
