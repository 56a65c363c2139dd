// The status codes of the failure tables: which word, which code, null result,
// and that the caller's block is left unlocked and unchanged.
#include <gtest/gtest.h>

#include "adjust_calls.h"
#include "frame/thread_context.h"
#include "rastellox/platform_memory.h"

namespace {

using namespace adjust_test;

// Brightness/contrast reports through this per-thread word, while the per-pixel adjustments report
// through GetLastColorConvertError, so a test has to read the one that belongs to its call.
uint32_t FilterStatus() { return rx::CurrentThreadContext().lastFilterError; }

// One call with all its arguments bound except the image handle, so that calls with different
// signatures can share a table.
struct ArgumentCase {
  std::string name;
  std::function<HGLOBAL(HGLOBAL)> run;
};

// Parameters out of range: status 4, before the image is locked.
TEST(AdjustStatus, ParametersOutOfRangeAreRefusedBeforeLocking) {
  const RastelloColor c{1, 2, 3};
  const RastelloTolerance t{4, 5, 6};
  // Each row puts one setting out of range, or makes the range ends equal, and leaves the others
  // at ordinary values, so a failure points to a single check. Several rows sit one step past a
  // limit that the next test accepts: 181 against 180, 361 against 360, 9 against 10, 501 against
  // 500.
  const ArgumentCase cases[] = {
      {"hue shift 181",
       [](HGLOBAL h) { return ColorHueSaturation(h, 181, 0, 0, 0, 0, 0, nullptr); }},
      {"hue shift -181",
       [](HGLOBAL h) { return ColorHueSaturation(h, -181, 0, 0, 0, 0, 0, nullptr); }},
      {"saturation 256",
       [](HGLOBAL h) { return ColorHueSaturation(h, 0, 256, 0, 0, 0, 0, nullptr); }},
      {"intensity -256",
       [](HGLOBAL h) { return ColorHueSaturation(h, 0, 0, -256, 0, 0, 0, nullptr); }},
      {"range start 361",
       [](HGLOBAL h) { return ColorHueSaturation(h, 0, 0, 0, 361, 10, 0, nullptr); }},
      {"range end 361",
       [](HGLOBAL h) { return ColorHueSaturation(h, 0, 0, 0, 10, 361, 0, nullptr); }},
      {"range equal", [](HGLOBAL h) { return ColorHueSaturation(h, 0, 0, 0, 90, 90, 0, nullptr); }},
      {"range 360 360",
       [](HGLOBAL h) { return ColorHueSaturation(h, 0, 0, 0, 360, 360, 0, nullptr); }},
      {"range huge",
       [](HGLOBAL h) { return ColorHueSaturation(h, 0, 0, 0, 0xFFFFFFFFu, 0, 0, nullptr); }},
      {"cyan 101", [](HGLOBAL h) { return ColorCMYKLevels(h, 101, 0, 0, 0, 0, nullptr); }},
      {"magenta -101", [](HGLOBAL h) { return ColorCMYKLevels(h, 0, -101, 0, 0, 0, nullptr); }},
      {"yellow 1000", [](HGLOBAL h) { return ColorCMYKLevels(h, 0, 0, 1000, 0, 0, nullptr); }},
      {"black -101", [](HGLOBAL h) { return ColorCMYKLevels(h, 0, 0, 0, -101, 0, nullptr); }},
      {"gamma red 9", [](HGLOBAL h) { return GammaCorrection(h, 9, 100, 100, 0, nullptr); }},
      {"gamma green 501", [](HGLOBAL h) { return GammaCorrection(h, 100, 501, 100, 0, nullptr); }},
      {"gamma blue 9", [](HGLOBAL h) { return GammaCorrection(h, 100, 100, 9, 0, nullptr); }},
      {"gamma blue 501", [](HGLOBAL h) { return GammaCorrection(h, 100, 100, 501, 0, nullptr); }},
      {"replace hue 181", [=](HGLOBAL h) { return ReplaceColor(h, c, t, 181, 0, 0, 0, nullptr); }},
      {"replace saturation -256",
       [=](HGLOBAL h) { return ReplaceColor(h, c, t, 0, -256, 0, 0, nullptr); }},
      {"replace intensity 256",
       [=](HGLOBAL h) { return ReplaceColor(h, c, t, 0, 0, 256, 0, nullptr); }},
  };
  // The image itself is a valid 24-bit one, which leaves the parameters as the only reason to
  // refuse.
  BlockGuard in(rxtest::MakeDib(rxtest::RandomImage(4, 4, 24, 1)));
  for (const ArgumentCase& c : cases) {
    RxFailLock(0, 0);  // restarts the lock count
    EXPECT_EQ(c.run(in.block), nullptr) << c.name;
    EXPECT_EQ(GetLastColorConvertError(), 4u) << c.name;
    // This looks at the running count of locks, not the block's own lock count, because a lock
    // followed by an unlock would bring the latter back to 0 and go unnoticed.
    EXPECT_EQ(RxLockCount(), 0u) << c.name << ": the image was locked";
  }
}

// The counterpart of the test above: the limits themselves are inclusive, and a hue range may run
// from 0 to 360 or from 360 to 0. Only acceptance and status are checked here, not the pixels.
TEST(AdjustStatus, ExtremeValuesThatAreAllowed) {
  BlockGuard in(rxtest::MakeDib(rxtest::RandomImage(4, 4, 24, 1)));
  const ArgumentCase cases[] = {
      {"hue 180 range 0 360",
       [](HGLOBAL h) { return ColorHueSaturation(h, 180, 255, -255, 0, 360, 0, nullptr); }},
      {"hue -180 range 360 0",
       [](HGLOBAL h) { return ColorHueSaturation(h, -180, -255, 255, 360, 0, 0, nullptr); }},
      {"levels 100 -100",
       [](HGLOBAL h) { return ColorCMYKLevels(h, 100, -100, 100, -100, 0, nullptr); }},
      {"gamma 10 500", [](HGLOBAL h) { return GammaCorrection(h, 10, 500, 10, 0, nullptr); }},
  };
  for (const ArgumentCase& c : cases) {
    BlockGuard out(c.run(in.block));
    EXPECT_NE(out.block, nullptr) << c.name;
    EXPECT_EQ(GetLastColorConvertError(), 0u) << c.name;
  }
}

// A 4 × 4 24-bit image with one header field changed.
HGLOBAL PatchedDib(size_t offset, uint32_t value) {
  // The header is changed after the block is built, so the block keeps the size and pixels of the
  // 4 × 4 image while its header claims something else. The caller owns the returned handle and
  // frees it.
  HGLOBAL h = rxtest::MakeDib(rxtest::RandomImage(4, 4, 24, 2));
  PutHeader32(h, offset, value);
  return h;
}

// The image-level refusals shared by the five per-pixel exports.
TEST(AdjustStatus, FrameRefusals) {
  // The image is given as a function because the loop below frees the block after each run, so
  // every adjustment needs a fresh one.
  struct ImageCase {
    std::string name;
    std::function<HGLOBAL()> make;
    uint32_t status;
  };
  // The 8-bit and 32-bit rows expect a null result with status 0, so a null result alone does not
  // imply a non-zero status. The damaged headers and blocks expect 4.
  const ImageCase images[] = {
      {"null handle", [] { return HGLOBAL{nullptr}; }, 4},
      {"8-bit image", [] { return rxtest::MakeDib(rxtest::RandomImage(4, 4, 8, 2)); }, 0},
      {"32-bit image", [] { return rxtest::MakeDib(rxtest::RandomImage(4, 4, 32, 2)); }, 0},
      {"block shorter than the header", [] { return GlobalAlloc(GHND, 39); }, 4},
      {"rows beyond the block",
       [] {
         HGLOBAL h = rxtest::MakeDib(rxtest::RandomImage(4, 4, 24, 2));
         // A row of four pixels takes 12 bytes, so five rows need 60 where the image has 48.
         PutHeader32(h, kBiHeight, 5);
         return h;
       },
       4},
      {"width beyond the block",
       [] {
         HGLOBAL h = rxtest::MakeDib(rxtest::RandomImage(4, 4, 24, 2));
         // Three bytes per pixel make a row of 6,442,450,941 bytes, which does not fit in 32 bits;
         // a size computed in 32 bits would wrap and could appear to fit.
         PutHeader32(h, kBiWidth, 0x7FFFFFFF);
         return h;
       },
       4},
      {"colour table beyond the block",
       [] {
         HGLOBAL h = rxtest::MakeDib(rxtest::RandomImage(4, 4, 24, 2));
         // A million entries of 4 bytes would put the pixels some 4,000,000 bytes into the block.
         // The claim is refused even though 24-bit pixels do not index a table.
         PutHeader32(h, 32, 1000000);  // biClrUsed
         return h;
       },
       4},
      // Rows this walk cannot visit: refused as the conversions refuse them.
      {"negative width", [] { return PatchedDib(kBiWidth, static_cast<uint32_t>(-4)); }, 4},
      {"width INT_MIN", [] { return PatchedDib(kBiWidth, 0x80000000u); }, 4},
      {"top-down rows", [] { return PatchedDib(kBiHeight, static_cast<uint32_t>(-4)); }, 4},
      {"height INT_MIN", [] { return PatchedDib(kBiHeight, 0x80000000u); }, 4},
      {"negative width and height",
       [] {
         // With both signs negative the product of width and height is positive again, so this row
         // catches a check that looks only at the product.
         HGLOBAL h = PatchedDib(kBiWidth, static_cast<uint32_t>(-1));
         PutHeader32(h, kBiHeight, static_cast<uint32_t>(-1));
         return h;
       },
       4},
  };
  for (const ImageCase& image : images) {
    for (const PixelCase& c : PixelCases()) {
      HGLOBAL h = image.make();
      // Taken before the call so that any write to the caller's block shows up. The null handle
      // has no bytes to read and gets an empty vector.
      const std::vector<uint8_t> before = h ? rxtest::BlockBytes(h) : std::vector<uint8_t>{};
      // Counted after the image is made, so the image is part of the baseline and a difference can
      // only come from a block the call left behind.
      const size_t live = RxLiveBlockCount();
      EXPECT_EQ(c.run(h, 0, nullptr), nullptr) << c.name << ", " << image.name;
      EXPECT_EQ(GetLastColorConvertError(), image.status) << c.name << ", " << image.name;
      EXPECT_EQ(RxLiveBlockCount(), live) << c.name << ", " << image.name;
      if (h) {
        EXPECT_EQ(rxtest::LockCountOf(h), 0u);
        EXPECT_EQ(rxtest::BlockBytes(h), before);
        // A refused call leaves the source with its caller, so the test still has to free it, and
        // does so only after the last comparison.
        GlobalFree(h);
      }
    }
  }
}

TEST(AdjustStatus, StatedPixelAreaLargerThanTheRowsIsAccepted) {
  const rxtest::Image image = rxtest::RandomImage(4, 4, 24, 2);
  // The rows need 4 × 12 = 48 bytes, while the header states 100.
  BlockGuard in(rxtest::MakeDib(image, 100, 52));
  for (const PixelCase& c : PixelCases()) {
    BlockGuard out(c.run(in.block, 0, nullptr));
    EXPECT_NE(out.block, nullptr) << c.name;
  }
}

// A non-zero biSizeImage below the rows' size (a writer that forgot the row
// padding) is not read: the rows are, and they fit the block, so the result is
// the one the correctly stated image gives, header field aside.
TEST(AdjustStatus, StatedPixelAreaSmallerThanTheRowsIsAccepted) {
  const rxtest::Image image = rxtest::RandomImage(5, 4, 24, 2);  // rows: 4 × 16 bytes
  // The reference image states its true size: 5 pixels are 15 bytes, padded to 16, times 4 rows.
  BlockGuard exact(rxtest::MakeDib(image, 64));
  // 60 is the size without padding, 4 × 15; 63 is one byte short of the true size, and 1 is as
  // small as a non-zero value gets.
  for (uint32_t stated : {1u, 60u, 63u}) {
    BlockGuard in(rxtest::MakeDib(image, stated));
    for (const PixelCase& c : PixelCases()) {
      SCOPED_TRACE(c.name + ", biSizeImage " + std::to_string(stated));
      BlockGuard want(c.run(exact.block, 0, nullptr));
      BlockGuard out(c.run(in.block, 0, nullptr));
      // Both results must exist before their headers and bytes are read below.
      ASSERT_NE(out.block, nullptr);
      ASSERT_NE(want.block, nullptr);
      EXPECT_EQ(GetLastColorConvertError(), 0u);
      // The result carries the stated size over as it was, without correcting it.
      EXPECT_EQ(rxtest::HeaderOf(out.block).biSizeImage, stated);
      // The two results should differ in this one field, so setting it to the same value allows
      // whole blocks to be compared.
      PutHeader32(want.block, kBiSizeImage, stated);
      EXPECT_EQ(rxtest::BlockBytes(out.block), rxtest::BlockBytes(want.block));
    }
  }
}

// A successful call clears the status a failing one left.
TEST(AdjustStatus, EntryClearsTheColourStatus) {
  BlockGuard in(rxtest::MakeDib(rxtest::RandomImage(4, 4, 24, 2)));
  for (const PixelCase& c : PixelCases()) {
    EXPECT_EQ(Desaturate(nullptr, 0, nullptr), nullptr);
    // Makes sure the failing call really left a 4 behind; without that, the 0 expected at the end
    // would prove nothing. The failure is repeated for each adjustment, since the previous success
    // has already cleared the word.
    ASSERT_EQ(GetLastColorConvertError(), 4u);
    BlockGuard out(c.run(in.block, 0, nullptr));
    EXPECT_NE(out.block, nullptr);
    EXPECT_EQ(GetLastColorConvertError(), 0u) << c.name;
  }
}

// Brightness/contrast has its own codes: 18 for a non-zero compression field, 13 for an
// unsupported bit depth, 19 for a zero width or height, and 8 for the remaining refusals, from a
// null handle to rows that leave the block. Each row has one defect, so the table does not settle
// which code wins when there are several.
TEST(BrightnessContrastStatus, FailureTable) {
  struct Case {
    std::string name;
    std::function<HGLOBAL()> make;
    short brightness, contrast;
    uint32_t status;
  };
  // Returns a maker instead of a block, so nothing is allocated until the loop reaches the row.
  // The capture is by value because the maker outlives this call's parameters.
  auto image = [](int w, int h, uint16_t bits) {
    return [=] { return rxtest::MakeDib(rxtest::RandomImage(w, h, bits, 5)); };
  };
  // The same for a 6 × 3 image with one header field overwritten. Its 24-bit rows take 18 bytes,
  // padded to 20, so the image has 60 bytes of pixels; a height of 4 would need 80. At 8 bits a
  // row takes 8 bytes and the pixels 24.
  auto patched = [](uint16_t bits, size_t offset, uint32_t value) {
    return [=] {
      HGLOBAL h = rxtest::MakeDib(rxtest::RandomImage(6, 3, bits, 5));
      PutHeader32(h, offset, value);
      return h;
    };
  };
  const Case cases[] = {
      {"null handle", [] { return HGLOBAL{nullptr}; }, 0, 0, 8},
      {"biSize 12", patched(24, kBiSize, 12), 0, 0, 8},
      {"biSize 108", patched(24, kBiSize, 108), 0, 0, 8},
      {"block shorter than the header", [] { return GlobalAlloc(GHND, 20); }, 0, 0, 8},
      {"compressed", patched(8, kBiCompression, 1), 0, 0, 18},
      {"colour-space tag", patched(24, kBiCompression, 12), 0, 0, 18},
      {"1 bit", image(9, 3, 1), 0, 0, 13},
      {"2 bits", image(9, 3, 2), 0, 0, 13},
      {"16 bits", image(9, 3, 16), 0, 0, 13},
      {"32 bits", image(9, 3, 32), 0, 0, 13},
      {"width 0", patched(24, kBiWidth, 0), 0, 0, 19},
      {"height 0", patched(24, kBiHeight, 0), 0, 0, 19},
      {"brightness 101", image(4, 4, 24), 101, 0, 8},
      {"brightness -101", image(4, 4, 24), -101, 0, 8},
      {"contrast 101", image(4, 4, 24), 0, 101, 8},
      {"contrast -101", image(4, 4, 8), 0, -101, 8},
      {"rows beyond the block", patched(24, kBiHeight, 4), 0, 0, 8},
      {"stated pixel area beyond the block", patched(8, kBiSizeImage, 1000), 0, 0, 8},
      {"computed pixel area beyond the block",
       [] {
         // The stated pixel area is 0 here, so the header offers no size to compare with the block
         // and the excess has to be found from width, height and depth.
         HGLOBAL h = rxtest::MakeDib(rxtest::RandomImage(6, 3, 24, 5), 0);
         PutHeader32(h, kBiHeight, 4);
         return h;
       },
       0, 0, 8},
      {"colour table beyond the block", patched(8, 32, 100000), 0, 0, 8},
      {"24-bit top-down rows", patched(24, kBiHeight, static_cast<uint32_t>(-3)), 0, 0, 8},
      {"24-bit negative width", patched(24, kBiWidth, static_cast<uint32_t>(-6)), 0, 0, 8},
      // A palette image with a negative width has no rows, whatever pixel area
      // it states; one whose |height| rows leave the block cannot be walked.
      {"8-bit negative width", patched(8, kBiWidth, static_cast<uint32_t>(-6)), 0, 0, 8},
      {"4-bit width INT_MIN", patched(4, kBiWidth, 0x80000000u), 0, 0, 8},
      {"8-bit height INT_MIN", patched(8, kBiHeight, 0x80000000u), 0, 0, 8},
      {"8-bit top-down rows beyond the block", patched(8, kBiHeight, static_cast<uint32_t>(-4)), 0, 0, 8},
  };
  for (const Case& c : cases) {
    HGLOBAL h = c.make();
    const std::vector<uint8_t> before = h ? rxtest::BlockBytes(h) : std::vector<uint8_t>{};
    // 99 is a value that no row expects, so even a reset to 0 would be noticed.
    rx::CurrentThreadContext().lastColorError = 99;  // brightness/contrast leaves it alone
    const size_t live = RxLiveBlockCount();
    EXPECT_EQ(ColorBrightnessContrast(h, c.brightness, c.contrast, 0), nullptr) << c.name;
    EXPECT_EQ(FilterStatus(), c.status) << c.name;
    EXPECT_EQ(GetLastColorConvertError(), 99u) << c.name;
    EXPECT_EQ(RxLiveBlockCount(), live) << c.name;
    if (h) {
      EXPECT_EQ(rxtest::LockCountOf(h), 0u) << c.name;
      EXPECT_EQ(rxtest::BlockBytes(h), before) << c.name;
      GlobalFree(h);
    }
  }
  // The word belongs to the thread and outlasts this test, so the marker is removed before later
  // tests on the same thread can read it.
  rx::CurrentThreadContext().lastColorError = 0;
}

// Plants status 8 with a null handle, confirms it is there, and then expects a good call to clear
// it. That call uses 100 and -100, which also shows that the limits are accepted; by the reference
// table, contrast -100 turns each byte into 128.
TEST(BrightnessContrastStatus, SuccessClearsTheFilterStatus) {
  BlockGuard in(rxtest::MakeDib(rxtest::RandomImage(4, 4, 24, 2)));
  EXPECT_EQ(ColorBrightnessContrast(nullptr, 0, 0, 0), nullptr);
  ASSERT_EQ(FilterStatus(), 8u);
  BlockGuard out(ColorBrightnessContrast(in.block, 100, -100, 0));
  ASSERT_NE(out.block, nullptr);
  EXPECT_EQ(FilterStatus(), 0u);
}

}  // namespace
