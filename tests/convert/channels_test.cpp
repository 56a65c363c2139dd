// SplitColorChannels and MergeColorChannels: channel images, their order, the
// failure tables, and agreement with ConvertDIBColorSpace.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "blocks.h"
#include "reference.h"
#include "test_dib.h"

namespace convtest {
namespace {

using rxtest::Image;

// Owns the channel blocks that a split hands back and frees them at scope end, so a failed
// assertion in a test leaks nothing. A copy would free the same handles a second time, so pass it
// by reference.
struct Channels {
  std::array<HGLOBAL, 4> h{};
  int count = 0;
  ~Channels() {
    for (int c = 0; c < count; ++c) GlobalFree(h[size_t(c)]);
  }
  Image Read(int c) const { return rxtest::ReadDib(h[size_t(c)]); }
};

// Splits `src`; fails the test unless `expected` channels come back.
void Split(HGLOBAL src, uint8_t id, int expected, Channels& out) {
  // The count is stored before it is asserted: if the wrong number of channels comes back, the
  // destructor still frees them. The ASSERT returns only from this helper, so callers wrap it in
  // ASSERT_NO_FATAL_FAILURE to stop as well.
  out.count = SplitColorChannels(src, out.h.data(), id);
  ASSERT_EQ(out.count, expected) << "status " << GetLastColorConvertError();
  EXPECT_EQ(GetLastColorConvertError(), 0u);
}

// Passes the handles in array order, which suits a split whose channels come out in the order the
// merge takes them. CMYK does not, so its round trip calls MergeColorChannels directly.
int Merge(const std::array<HGLOBAL, 4>& ch, HGLOBAL target, uint8_t id) {
  return MergeColorChannels(ch[0], ch[1], ch[2], ch[3], target, id);
}

TEST(SplitChannels, RgbChannelImagesAndTheirMerge) {
  // Width 5 makes padding matter on both sides: 15 pixel bytes in a 16-byte source row, and 5 in
  // an 8-byte channel row.
  Image image = rxtest::RandomImage(5, 3, 24, 21);
  image.xPelsPerMeter = 1234;
  image.yPelsPerMeter = 5678;
  Block src = MakeBlock(image);
  Channels ch;
  ASSERT_NO_FATAL_FAILURE(Split(src.get(), kRGB, 3, ch));
  for (int c = 0; c < 3; ++c) {
    SCOPED_TRACE("channel " + std::to_string(c));
    const BITMAPINFOHEADER h = rxtest::HeaderOf(ch.h[size_t(c)]);
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biWidth, 5);
    EXPECT_EQ(h.biHeight, 3);
    EXPECT_EQ(h.biPlanes, 1);
    EXPECT_EQ(h.biBitCount, 8);
    EXPECT_EQ(h.biCompression, 0u);
    EXPECT_EQ(h.biSizeImage, 3u * 8u);
    EXPECT_EQ(h.biXPelsPerMeter, 1234);
    EXPECT_EQ(h.biYPelsPerMeter, 5678);
    EXPECT_EQ(h.biClrUsed, 256u);
    EXPECT_EQ(h.biClrImportant, 256u);
    // 1064 is the 40-byte header plus 256 palette entries of 4 bytes; 24 is three padded rows of
    // 8.
    EXPECT_EQ(GlobalSize(ch.h[size_t(c)]), 24u + 1064u);
    EXPECT_EQ(rxtest::LockCountOf(ch.h[size_t(c)]), 0u);
    const Image channel = ch.Read(c);
    // The palette is a grey ramp, entry i being (i, i, i, 0), so a channel byte shows as its own
    // grey level.
    for (uint32_t i = 0; i < 256; ++i)
      for (uint32_t k = 0; k < 4; ++k)
        EXPECT_EQ(channel.colorTable[4 * i + k], k == 3 ? 0 : i) << "palette entry " << i;
    for (int32_t y = 0; y < 3; ++y)
      for (int32_t x = 0; x < 5; ++x)  // R, G, B: bytes 2, 1, 0 of a BGR pixel
        EXPECT_EQ(channel.row(y)[x], image.row(y)[3 * x + 2 - c]) << x << "," << y;
  }

  Image blank = rxtest::BlankImage(5, 3, 24);
  blank.compression = 15;  // the merge marks the target plain RGB
  Block target = MakeBlock(blank);
  // An RGB split fills three handles, and the merge accepts the null fourth one for this model.
  EXPECT_EQ(Merge(ch.h, target.get(), kRGB), 1);
  EXPECT_EQ(GetLastColorConvertError(), 0u);
  EXPECT_EQ(rxtest::HeaderOf(target.get()).biCompression, 0u);
  // Whole rows are compared, padding included. The merge does not write the target's padding, so
  // this also relies on the random and the blank image having equal padding bytes.
  EXPECT_EQ(rxtest::ReadDib(target.get()).rows, image.rows);
}

TEST(SplitChannels, ThirtyTwoBitRgbHasAFourthChannel) {
  const Image image = rxtest::RandomImage(3, 2, 32, 4);
  Block src = MakeBlock(image);
  Channels ch;
  ASSERT_NO_FATAL_FAILURE(Split(src.get(), kRGB, 4, ch));
  for (int c = 0; c < 4; ++c) {
    const Image channel = ch.Read(c);
    // Channels 0, 1, 2 read bytes 2, 1, 0. The fourth needs its own case, since 2 - 3 would point
    // before the pixel.
    const int byte = c == 3 ? 3 : 2 - c;
    for (int32_t y = 0; y < 2; ++y)
      for (int32_t x = 0; x < 3; ++x)
        EXPECT_EQ(channel.row(y)[x], image.row(y)[4 * x + byte]) << c << ":" << x << "," << y;
  }
}

// The channels of a split by any model are the bytes that ConvertDIBColorSpace
// stores for it: channel 0, 1, 2, 3 take bytes 2, 1, 0, 3 of each pixel.
TEST(SplitChannels, AgreeWithTheImageConversion) {
  const std::vector<Image> images = {rxtest::RandomImage(7, 5, 24, 8),
                                     rxtest::LoadSample("chelsea.png")};
  for (const Image& image : images) {
    Block src = MakeBlock(image);
    for (uint32_t id = kYUV; id <= kUCR; ++id) {
      SCOPED_TRACE(std::string(NameOf(id)) + ", width " + std::to_string(image.width));
      // These two models have four components, so the split gives four channels and the converted
      // image has 4 bytes per pixel instead of 3.
      const bool quad = id == kCMYK || id == kUCR;
      Channels ch;
      ASSERT_NO_FATAL_FAILURE(Split(src.get(), uint8_t(id), quad ? 4 : 3, ch));
      Block converted(ConvertDIBColorSpace(src.get(), kRGB, id, 0, nullptr));
      ASSERT_TRUE(converted);
      const Image pixels = rxtest::ReadDib(converted.get());
      const int bytes = quad ? 4 : 3;
      for (int c = 0; c < ch.count; ++c) {
        const Image channel = ch.Read(c);
        const int byte = c == 3 ? 3 : 2 - c;
        // The loops stop at the first difference, so a broken channel gives one failure message
        // instead of one per pixel of the sample.
        bool same = true;
        for (int32_t y = 0; y < image.height && same; ++y)
          for (int32_t x = 0; x < image.width && same; ++x)
            same = channel.row(y)[x] == pixels.row(y)[bytes * x + byte];
        EXPECT_TRUE(same) << "channel " << c;
      }
    }
  }
}

// A CMYK split comes out M, Y, K, C; merged as C, M, Y, K it gives the pixels back.
TEST(SplitChannels, CmykChannelOrderAndExactMerge) {
  const Image image = rxtest::RandomImage(6, 4, 24, 31);
  Block src = MakeBlock(image);
  Channels ch;
  ASSERT_NO_FATAL_FAILURE(Split(src.get(), kCMYK, 4, ch));
  // Pixel (0, 0): the CMYK export of its R, G, B.
  const uint8_t rgb[3] = {image.rows[2], image.rows[1], image.rows[0]};
  // The DWORD holds C in its lowest byte, then M, Y and K upwards: inks C 0, M 100, Y 150, K 55
  // would read 0x37966400.
  const DWORD cmyk = RGBtoCMYK(rgb);
  EXPECT_EQ(ch.Read(0).rows[0], uint8_t(cmyk >> 8));   // M
  EXPECT_EQ(ch.Read(1).rows[0], uint8_t(cmyk >> 16));  // Y
  EXPECT_EQ(ch.Read(2).rows[0], uint8_t(cmyk >> 24));  // K
  EXPECT_EQ(ch.Read(3).rows[0], uint8_t(cmyk));        // C

  Block target = MakeBlock(rxtest::BlankImage(6, 4, 24));
  // The split order M, Y, K, C puts C at index 3, hence the indices 3, 0, 1, 2 to hand the merge
  // C, M, Y, K.
  EXPECT_EQ(MergeColorChannels(ch.h[3], ch.h[0], ch.h[1], ch.h[2], target.get(), kCMYK), 1);
  // Equality can be exact because this CMYK is plain integer subtraction. RGB (200, 100, 50) gives
  // K = 55 and inks 0, 100, 150; 255 - 55 - ink gives back 200, 100, 50.
  EXPECT_EQ(rxtest::ReadDib(target.get()).rows, image.rows);
}

TEST(SplitChannels, FailureTable) {
  // Returns a maker, not a block, so each case builds its image only when it runs. The captures
  // are by value because the maker outlives this call; `tag` ends up in the header's compression
  // field.
  const auto image = [](uint16_t bits, uint32_t tag) {
    return [=] {
      Image i = rxtest::RandomImage(4, 3, bits, 2);
      i.compression = tag;
      return MakeBlock(i);
    };
  };
  // Patches the header after the block is allocated for 3 rows, so the header's claim and the
  // block's real size disagree.
  const auto patched = [](size_t at, uint32_t value) {
    return [=] {
      Block b = MakeBlock(rxtest::RandomImage(4, 3, 24, 2));
      PatchU32(b.get(), at, value);
      return b;
    };
  };
  // A 24-bit image that carries a palette: 12 bytes are three 4-byte entries, in step with
  // clrUsed. The split reports status 8 for it.
  Image withTable = rxtest::RandomImage(4, 3, 24, 2);
  withTable.clrUsed = 3;
  withTable.colorTable.assign(12, 0);
  struct Case {
    const char* name;
    std::function<Block()> make;
    bool array;
    int id;
    uint32_t status;
  };
  // Status 0 does not mean success here: 8-bit and 1-bit sources return no channels and still
  // leave 0, so a caller has to look at the count. The tagged image with id 0 fixes the order of
  // checks, giving 4 for the id and not 2 for the tag.
  const std::vector<Case> cases = {
      {"no image", [] { return Block(); }, true, kRGB, 4},
      {"no array", image(24, 0), false, kRGB, 4},
      {"id 0", image(24, 0), true, 0, 4},
      {"id 11", image(24, 0), true, 11, 4},
      {"tagged YUV image", image(24, 10), true, kRGB, 2},
      {"tagged image, id 0 checked first", image(24, 10), true, 0, 4},
      {"8-bit image", image(8, 0), true, kRGB, 0},
      {"1-bit image", image(1, 0), true, kYUV, 0},
      {"32-bit image, id 2", image(32, 0), true, kYUV, 4},
      {"rows beyond the block", patched(kHeightAt, 9), true, kRGB, 4},
      {"top-down rows", patched(kHeightAt, uint32_t(-3)), true, kRGB, 4},
      {"the conversion fails", [=] { return MakeBlock(withTable); }, true, kCMYK, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Block src = c.make();
    // Counted after the source is made, so a difference afterwards can only come from blocks the
    // split left behind.
    const size_t live = RxLiveBlockCount();
    std::array<HGLOBAL, 4> ch = {};
    EXPECT_EQ(SplitColorChannels(src.get(), c.array ? ch.data() : nullptr, uint8_t(c.id)), 0);
    EXPECT_EQ(GetLastColorConvertError(), c.status);
    EXPECT_EQ(RxLiveBlockCount(), live);
    // A refused split must leave the caller's array null, with no handle to a block that has
    // already been freed.
    EXPECT_EQ(ch, (std::array<HGLOBAL, 4>{}));
    if (src) {
      EXPECT_EQ(rxtest::LockCountOf(src.get()), 0u);
    }
  }
}

// Every model: the target pixel is the model's to-RGB conversion of the channel
// bytes, stored B, G, R; row padding of the target is left alone.
TEST(MergeChannels, EveryModelMatchesThePerPixelConversion) {
  for (uint32_t id = kRGB; id <= kUCR; ++id) {
    SCOPED_TRACE(NameOf(id));
    // `blocks` owns the channels, while `ch` only borrows their handles for the call.
    std::array<Block, 4> blocks;
    std::array<HGLOBAL, 4> ch{};
    std::array<Image, 4> images;
    for (size_t c = 0; c < 4; ++c) {
      // The seed differs for each model and channel (10 to 13 for id 1, 20 to 23 for id 2), so
      // swapped channels show up as wrong pixels.
      images[c] = rxtest::RandomImage(5, 3, 8, id * 10 + uint32_t(c));
      blocks[c] = MakeBlock(images[c]);
      ch[c] = blocks[c].get();
    }
    Image before = rxtest::RandomImage(5, 3, 24, 99);
    // Five pixels fill bytes 0 to 14 of a 16-byte row, so index 15 is the only padding byte.
    for (int32_t y = 0; y < 3; ++y) before.row(y)[15] = 0x5A;  // a padding byte
    Block target = MakeBlock(before);
    ASSERT_EQ(Merge(ch, target.get(), uint8_t(id)), 1) << GetLastColorConvertError();
    const Image out = rxtest::ReadDib(target.get());
    for (int32_t y = 0; y < 3; ++y) {
      for (int32_t x = 0; x < 5; ++x) {
        const uint8_t c[4] = {images[0].row(y)[x], images[1].row(y)[x], images[2].row(y)[x],
                              images[3].row(y)[x]};
        uint8_t rgb[3];
        ReferenceMergePixel(id, c, rgb);
        // A check by hand that does not lean on the reference: red is the complement of cyan, so C
        // = 55 must give R = 200.
        if (id == kCMY) {
          EXPECT_EQ(rgb[0], 255 - c[0]);
        }
        const uint8_t* bgr = out.row(y) + 3 * x;
        EXPECT_EQ(bgr[0], rgb[2]) << x << "," << y;
        EXPECT_EQ(bgr[1], rgb[1]) << x << "," << y;
        EXPECT_EQ(bgr[2], rgb[0]) << x << "," << y;
      }
      EXPECT_EQ(out.row(y)[15], 0x5A);
    }
  }
}

// A target larger than the channels: the channels' pixels go to the first columns
// of the first rows in memory; the rest stays as it was.
TEST(MergeChannels, LargerTargetKeepsTheRest) {
  std::array<Block, 4> blocks;
  std::array<HGLOBAL, 4> ch{};
  for (size_t c = 0; c < 3; ++c) {
    blocks[c] = MakeBlock(rxtest::RandomImage(3, 2, 8, uint32_t(c)));
    ch[c] = blocks[c].get();
  }
  const Image before = rxtest::RandomImage(6, 4, 24, 5);
  Block target = MakeBlock(before);
  ASSERT_EQ(Merge(ch, target.get(), kRGB), 1);
  const Image out = rxtest::ReadDib(target.get());
  for (int32_t y = 0; y < 4; ++y)
    for (size_t i = 0; i < before.stride(); ++i) {
      // Three pixels of 3 bytes make 9 written bytes in each of the first two rows. The loop runs
      // over the full 20-byte stride, so the target's padding is checked too.
      const bool written = y < 2 && i < 9;
      if (written) {
        // Byte i belongs to pixel i / 3, and the colour order is reversed: i = 4 is the green of
        // pixel 1, taken from ch[1], while i = 3 is its blue, from ch[2].
        const Image channel = rxtest::ReadDib(ch[2 - i % 3]);
        EXPECT_EQ(out.row(y)[i], channel.row(y)[i / 3]) << y << ":" << i;
      } else {
        EXPECT_EQ(out.row(y)[i], before.row(y)[i]) << y << ":" << i;
      }
    }
}

TEST(MergeChannels, FailureTable) {
  using Make = std::function<Block()>;
  const auto image = [](int32_t w, int32_t h, uint16_t bits, uint32_t tag = 0) -> Make {
    return [=] {
      Image i = rxtest::RandomImage(w, h, bits, uint32_t(w * h + bits));
      i.compression = tag;
      return MakeBlock(i);
    };
  };
  const Make none = [] { return Block(); };
  // Channels 0..3 of 4 x 3 and a 4 x 3 target, with block `which` made by `make`.
  const auto with = [&](size_t which, Make make) {
    return [=] {
      std::array<Block, 5> blocks;
      for (size_t k = 0; k < 4; ++k) blocks[k] = image(4, 3, 8)();
      blocks[4] = image(4, 3, 24)();
      blocks[which] = make();
      return blocks;
    };
  };
  // Rows that lie beyond their block: every channel claims 4 rows (their blocks
  // hold 3), or the target claims 4.
  const auto lying = [&](bool channels) {
    // Only one side lies at a time. When the channels claim 4 rows the target really has 4, so it
    // is large enough; when the target claims 4 the channels honestly have 3. The refusal then
    // comes from the rows not fitting their block, not from a size mismatch.
    return [=] {
      std::array<Block, 5> blocks;
      for (size_t k = 0; k < 3; ++k) blocks[k] = image(4, 3, 8)();
      blocks[4] = image(4, channels ? 4 : 3, 24)();
      for (size_t k = 0; k < 5; ++k)
        if (blocks[k] && (channels ? k < 3 : k == 4)) PatchU32(blocks[k].get(), kHeightAt, 4);
      return blocks;
    };
  };
  struct Case {
    const char* name;
    std::function<std::array<Block, 5>()> make;  // channels 0..3, target
    int id;
    uint32_t status;
  };
  // Channels that differ in size or depth, and a missing target, return 0 with status 0, whereas a
  // target of the wrong size or depth gives 4. Channel 3 is put to the test only with CMYK and id
  // 10, the models with four components.
  const std::vector<Case> cases = {
      {"channel 0 missing", with(0, none), kRGB, 4},
      {"channel 2 missing", with(2, none), kYUV, 4},
      {"id 0", with(3, none), 0, 4},
      {"id 11", with(3, none), 11, 4},
      {"channel 1 tagged", with(1, image(4, 3, 8, 10)), kYUV, 2},
      {"channel 1 a pixel narrower", with(1, image(3, 3, 8)), kRGB, 0},
      {"channel 2 a row lower", with(2, image(4, 2, 8)), kRGB, 0},
      {"channel 0 24-bit", with(0, image(4, 3, 24)), kRGB, 0},
      {"channel 3 missing for CMYK", with(3, none), kCMYK, 4},
      {"channel 3 tagged for id 10", with(3, image(4, 3, 8, 12)), kUCR, 2},
      {"channel 3 narrower for CMYK", with(3, image(2, 3, 8)), kCMYK, 0},
      {"target missing", with(4, none), kRGB, 0},
      {"target narrower", with(4, image(3, 3, 24)), kRGB, 4},
      {"target lower", with(4, image(4, 2, 24)), kRGB, 4},
      {"target 32-bit", with(4, image(4, 3, 32)), kRGB, 4},
      {"target 8-bit", with(4, image(4, 3, 8)), kRGB, 4},
      {"channel rows beyond their blocks", lying(true), kRGB, 4},
      {"target rows beyond its block", lying(false), kRGB, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::array<Block, 5> blocks = c.make();
    // Full copies of the blocks, taken before the call; a slot without a block keeps an empty
    // vector and is skipped below.
    std::array<std::vector<uint8_t>, 5> before;
    for (size_t k = 0; k < 5; ++k)
      if (blocks[k]) before[k] = rxtest::BlockBytes(blocks[k].get());
    EXPECT_EQ(MergeColorChannels(blocks[0].get(), blocks[1].get(), blocks[2].get(), blocks[3].get(),
                                 blocks[4].get(), uint8_t(c.id)),
              0);
    EXPECT_EQ(GetLastColorConvertError(), c.status);
    for (size_t k = 0; k < 5; ++k) {
      if (!blocks[k]) continue;
      EXPECT_EQ(rxtest::LockCountOf(blocks[k].get()), 0u) << "block " << k;
      // The target is compared as well, so a refused merge must not have written even part of its
      // pixels or header.
      EXPECT_EQ(rxtest::BlockBytes(blocks[k].get()), before[k]) << "block " << k;
    }
  }
}

}  // namespace
}  // namespace convtest
