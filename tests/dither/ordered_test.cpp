// The ordered dither: its refusals (null, no status code), the threshold cases
// worked by hand, agreement with the restatement, failure injection, and the
// byte-to-bilevel stage on its own.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "dither/ordered.h"
#include "exports_support.h"
#include "tests/support/level_scope.h"
#include "frame/thread_context.h"
#include "rastellox/platform_memory.h"

namespace {

using rxtest::Image;

// Feeds DitherOrdered in-memory 8-bit bitmaps and checks the 1-bit block it returns, from
// hand-worked pixels up to byte-for-byte comparison with dithertest::ExpectedOrdered. The tests
// build a source with rxtest::MakeDib or BlockOf and call through Ordered, or through OrderedImage
// when only the picture matters, while the failure sweep calls DitherOrdered directly. Results and
// sources are global memory handles that the test must free, and several tests also check lock
// counts and the number of live blocks. The last tests go below the export, to BytesToBilevel,
// ScaledIntensity and CellThresholds.
constexpr uint32_t kFilterSentinel = 0xF1F1;
constexpr uint32_t kColorSentinel = 0xC2C2;

// Runs DitherOrdered with both status words set to sentinels and checks that it
// leaves them alone; returns the result.
HGLOBAL Ordered(HGLOBAL source, int type) {
  // The context is held by reference, so the checks after the call read the thread's current
  // words. Both are set again before each call, so a change is reported against the type that
  // caused it.
  rx::ThreadContext& ctx = rx::CurrentThreadContext();
  ctx.lastFilterError = kFilterSentinel;
  ctx.lastColorError = kColorSentinel;
  HGLOBAL result = DitherOrdered(source, type);
  EXPECT_EQ(ctx.lastFilterError, kFilterSentinel) << "type " << type;
  EXPECT_EQ(ctx.lastColorError, kColorSentinel) << "type " << type;
  return result;
}

// Pixel (x, y) of a 1-bit result, y counted from the top of the picture.
bool White(const Image& bilevel, int x, int y) {
  // Rows are stored bottom-up, hence the flipped row index. The leftmost pixel is the top bit: x =
  // 10 is read from byte 1 after a shift of 5.
  return (bilevel.row(bilevel.height - 1 - y)[x / 8] >> (7 - x % 8)) & 1;
}

// Frees the result once it has been read, so the caller still owns only the source. A null result
// is recorded as a failure and gives an empty Image, whose row() must not be used.
Image OrderedImage(HGLOBAL source, int type) {
  HGLOBAL result = Ordered(source, type);
  EXPECT_NE(result, nullptr) << "type " << type;
  if (!result) return {};
  Image image = rxtest::ReadDib(result);
  GlobalFree(result);
  return image;
}

// The callback gets y counted from the top of the picture, as White does, and the row index is
// flipped for the bottom-up storage. Expected pixels can therefore be written in the same
// coordinates on both sides.
Image Grey8(int w, int h, uint8_t (*pixel)(int x, int y)) {
  Image image = rxtest::BlankImage(w, h, 8);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.row(h - 1 - y)[x] = pixel(x, y);
  return image;
}

// Copies bytes instead of storing through a cast pointer, so the offset needs no alignment. The
// vector must already hold at + 4 bytes.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); }

// Makes a block from raw bytes, with no check that they form a valid bitmap, which is what the
// refusal cases need. The caller frees it.
HGLOBAL BlockOf(const std::vector<uint8_t>& bytes) {
  HGLOBAL h = GlobalAlloc(GHND, bytes.size());
  std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
  GlobalUnlock(h);
  return h;
}

// Apart from the bad types, the lock failure and the sources of other depths, the refusals start
// from one valid 10 x 4 block and damage a single property, so each null result has one cause.
TEST(OrderedDither, RefusalsGiveNullAndTouchNoStatus) {
  HGLOBAL grey = rxtest::MakeDib(rxtest::RandomImage(10, 4, 8, 1));
  const std::vector<uint8_t> bytes = rxtest::BlockBytes(grey);
  struct Refusal {
    const char* what;
    HGLOBAL source;
    int type;
  };
  // Offsets are those of BITMAPINFOHEADER: 0 is biSize, 8 biHeight, 16 biCompression and 32
  // biClrUsed. Height 5 asks for one 12-byte row more than the four stored, and size 12 is that of
  // the older core header.
  auto patched = [&](size_t at, uint32_t v) {
    std::vector<uint8_t> b = bytes;
    Put32(b, at, v);
    return BlockOf(b);
  };
  std::vector<uint8_t> shortBytes(bytes.begin(), bytes.end() - 1);
  std::vector<uint8_t> stub(bytes.begin(), bytes.begin() + 24);
  const Refusal refusals[] = {
      {"type 7", grey, 7},
      {"type -1", grey, -1},
      {"type 1000", grey, 1000},
      {"null source", nullptr, 0},
      {"24-bit source", rxtest::MakeDib(rxtest::RandomImage(4, 4, 24, 2)), 4},
      {"4-bit source", rxtest::MakeDib(rxtest::RandomImage(4, 4, 4, 3)), 4},
      {"1-bit source", rxtest::MakeDib(rxtest::RandomImage(4, 4, 1, 3)), 4},
      {"core header size", patched(0, 12), 4},
      {"run-length rows", patched(16, 1), 4},
      {"top-down rows", patched(8, uint32_t(-4)), 4},
      {"more rows than the block holds", patched(8, 5), 4},
      {"colour table past the block", patched(32, 100000), 4},
      {"block one byte short", BlockOf(shortBytes), 4},
      {"block shorter than a header", BlockOf(stub), 4},
  };
  for (const Refusal& r : refusals) {
    // Counted after all the sources exist, so only a block left behind by this call can change it.
    // An unexpected result is freed before the second count and so isn't reported as a leak too.
    const size_t live = RxLiveBlockCount();
    HGLOBAL result = Ordered(r.source, r.type);
    EXPECT_EQ(result, nullptr) << r.what;
    if (result) GlobalFree(result);
    EXPECT_EQ(RxLiveBlockCount(), live) << r.what;
    if (r.source) {
      EXPECT_EQ(rxtest::LockCountOf(r.source), 0u) << r.what;
    }
  }
  // Type 0 on the undamaged block is otherwise a valid request, so the null comes from the failed
  // lock. The failure has to be switched off again before later code locks anything.
  RxFailLock(1, 0);
  EXPECT_EQ(Ordered(grey, 0), nullptr) << "source cannot be locked";
  RxFailLock(0, 0);
  // The grey block stands in several entries, so it is skipped here and freed once below.
  for (const Refusal& r : refusals)
    if (r.source && r.source != grey) GlobalFree(r.source);
  GlobalFree(grey);
}

TEST(OrderedDither, BayerScalesToTheImagesOwnMaximum) {
  // Type 4: a pixel holding the image's largest byte reaches every cell; a 0
  // pixel only the cells holding 0 (x and y both multiples of 8).
  const Image image = Grey8(19, 17, [](int x, int y) { return uint8_t((x + 2 * y) % 3 ? 200 : 0); });
  HGLOBAL h = rxtest::MakeDib(image);
  const Image out = OrderedImage(h, 4);
  for (int y = 0; y < 17; ++y)
    for (int x = 0; x < 19; ++x) {
      // Pixel (8, 8) holds 0, since 8 + 16 is a multiple of 3, and turns white on a cell holding
      // 0. Pixel (1, 1) holds 0 as well but stays black.
      const bool zero = (x + 2 * y) % 3 == 0;
      EXPECT_EQ(White(out, x, y), zero ? (x % 8 == 0 && y % 8 == 0) : true) << x << "," << y;
    }
  GlobalFree(h);

  // All bytes 7: s = 63 everywhere, so every cell is reached.
  HGLOBAL sevens = rxtest::MakeDib(Grey8(11, 9, [](int, int) { return uint8_t(7); }));
  const Image white = OrderedImage(sevens, 4);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 11; ++x) EXPECT_TRUE(White(white, x, y)) << x << "," << y;
  GlobalFree(sevens);
}

TEST(OrderedDither, ZeroPixelsStayBlack) {
  const Image image = Grey8(23, 18, [](int x, int y) { return uint8_t((x * 7 + y * 13) % 5 ? (x * 31 + y * 17) % 256 : 0); });
  HGLOBAL h = rxtest::MakeDib(image);
  // Type 4 is left out because its matrix has cells holding 0, which a 0 pixel reaches as soon as
  // the image has some brighter pixel.
  for (int type : {0, 1, 2, 3, 5, 6}) {
    const Image out = OrderedImage(h, type);
    for (int y = 0; y < 18; ++y)
      for (int x = 0; x < 23; ++x)
        if (image.row(17 - y)[x] == 0) {
          EXPECT_FALSE(White(out, x, y)) << type << ": " << x << "," << y;
        }
  }
  GlobalFree(h);

  HGLOBAL black = rxtest::MakeDib(rxtest::BlankImage(13, 5, 8));
  // Type 4 belongs here: with a largest byte of 0 no threshold can be reached, not even in the
  // cells holding 0. Whole bytes are compared, so the unused bits after the 13th pixel must be 0
  // too.
  for (int type = 0; type < 7; ++type) {
    const Image out = OrderedImage(black, type);
    for (uint8_t b : out.rows) EXPECT_EQ(b, 0) << "type " << type;
  }
  GlobalFree(black);
}

TEST(OrderedDither, ResultBlock) {
  Image image = rxtest::RandomImage(10, 2, 8, 9);
  image.xPelsPerMeter = 3780;
  image.yPelsPerMeter = 100;
  HGLOBAL h = rxtest::MakeDib(image);
  HGLOBAL result = Ordered(h, 2);
  ASSERT_NE(result, nullptr);
  // 48 is the 40-byte header plus two 4-byte colours. Ten 1-bit pixels need 2 bytes, padded to 4,
  // so two rows take 8.
  EXPECT_EQ(GlobalSize(result), 48u + 8u);
  const BITMAPINFOHEADER hd = rxtest::HeaderOf(result);
  EXPECT_EQ(hd.biSize, 40u);
  EXPECT_EQ(hd.biWidth, 10);
  EXPECT_EQ(hd.biHeight, 2);
  EXPECT_EQ(hd.biPlanes, 1);
  EXPECT_EQ(hd.biBitCount, 1);
  EXPECT_EQ(hd.biSizeImage, 8u);
  EXPECT_EQ(hd.biXPelsPerMeter, 3780);
  EXPECT_EQ(hd.biYPelsPerMeter, 100);
  EXPECT_EQ(hd.biClrUsed, 2u);
  const std::vector<uint8_t> bytes = rxtest::BlockBytes(result);
  // Colour 0 is black and colour 1 white, each stored as blue, green, red and a zero byte. A set
  // bit therefore means white, as White assumes.
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 40, bytes.begin() + 48),
            (std::vector<uint8_t>{0, 0, 0, 0, 255, 255, 255, 0}));
  EXPECT_EQ(rxtest::LockCountOf(result), 0u);
  GlobalFree(result);
  GlobalFree(h);
}

TEST(OrderedDither, ThePaletteHasNoEffect) {
  Image a = rxtest::RandomImage(17, 6, 8, 12);
  Image b = a;
  std::mt19937 rng(5);
  // Only the colours differ between the two images. Equal rows show that the dither works on the
  // pixel bytes themselves, not on the colours they select.
  for (auto& q : b.colorTable) q = uint8_t(rng());
  HGLOBAL ha = rxtest::MakeDib(a), hb = rxtest::MakeDib(b);
  for (int type = 0; type < 7; ++type) {
    const Image ra = OrderedImage(ha, type), rb = OrderedImage(hb, type);
    EXPECT_EQ(ra.rows, rb.rows) << "type " << type;
  }
  GlobalFree(ha);
  GlobalFree(hb);
}

// Compares the whole block, so header, colours and row padding must match as well as the pixels.
// The function must return void because ASSERT_NE leaves it by a plain return; that ends this one
// comparison, not the calling test.
void ExpectMatchesRestatement(const Image& source, int type, const std::string& what) {
  HGLOBAL h = rxtest::MakeDib(source);
  const std::vector<uint8_t> before = rxtest::BlockBytes(h);
  HGLOBAL result = Ordered(h, type);
  ASSERT_NE(result, nullptr) << what;
  EXPECT_EQ(rxtest::BlockBytes(h), before) << what << ": the source was changed";
  const std::string diff =
      dithertest::FirstDifference(rxtest::BlockBytes(result), dithertest::ExpectedOrdered(source, type));
  EXPECT_TRUE(diff.empty()) << "type " << type << ", " << what << ": " << diff;
  GlobalFree(result);
  GlobalFree(h);
}

TEST(OrderedDither, MatchesTheRestatement) {
  uint32_t seed = 40;
  for (int type = 0; type < 7; ++type) {
    // The widths fall on both sides of 8, 16 and 32 pixels, where a row starts a new byte or,
    // after 32, a new 4-byte unit. The first seed is 41 and there are four heights, so the odd,
    // darkened seeds fall on heights 1 and 16.
    for (int w : {1, 2, 3, 5, 8, 9, 16, 17, 31, 32, 33})
      for (int h : {1, 3, 16, 17}) {
        Image source = rxtest::RandomImage(w, h, 8, ++seed);
        // Darker images too, so that the scale to the image's maximum matters.
        if (seed % 2)
          for (auto& b : source.rows) b = uint8_t(b % 61);
        ExpectMatchesRestatement(source, type,
                                 std::to_string(w) + " x " + std::to_string(h) + " seed " + std::to_string(seed));
      }
    for (const std::string& name : rxtest::SampleNames())
      ExpectMatchesRestatement(dithertest::GreyIndexImage(rxtest::LoadSample(name), 8), type, name);
  }
}

// The optimised path makes only the result block, the plain one a byte copy of
// the source too; both are swept.
TEST(OrderedDither, EveryAllocationAndLock) {
  const Image source = rxtest::RandomImage(12, 5, 8, 77);
  HGLOBAL h = rxtest::MakeDib(source);
  for (bool fast : {true, false}) {
    // Has to be a named local so that the chosen level holds for the whole pass through the types.
    // Both levels are held to the same expected bytes.
    const rxtest::LevelScope level(fast ? rx::simd::ProcessorLevel() : rx::simd::Level::kPlain);
    for (int type : {0, 4, 6}) {
      const std::vector<uint8_t> expected = dithertest::ExpectedOrdered(source, type);
      const size_t live = RxLiveBlockCount();
      // Shared by the two lambdas through capture by reference: the first stores each attempt's
      // result, the second checks and frees it.
      HGLOBAL result = nullptr;
      int refused = 0;
      rxtest::SweepFailures([&] { result = DitherOrdered(h, type); },
                            [&](const rxtest::FailureSite& site) {
                              EXPECT_EQ(rxtest::LockCountOf(h), 0u) << site.Describe();
                              // An attempt may still succeed at a failure site, but then its block
                              // must be complete and exact. In either case the source must end
                              // unlocked and the live count return to its starting value.
                              if (result) {
                                EXPECT_EQ(rxtest::BlockBytes(result), expected) << site.Describe();
                                GlobalFree(result);
                              } else {
                                ++refused;
                              }
                              EXPECT_EQ(RxLiveBlockCount(), live) << site.Describe();
                            });
      // At least the source's lock and the result's allocation and lock, each
      // failing once and from then on.
      EXPECT_GE(refused, 6) << "type " << type << (fast ? "" : " (plain path)");
    }
  }
  GlobalFree(h);
}

TEST(BytesToBilevel, ThresholdsEveryByte) {
  Image image = rxtest::BlankImage(9, 2, 8);
  const uint8_t values[] = {0, 127, 128, 255, 200, 1, 129, 64, 250};
  for (int x = 0; x < 9; ++x) {
    image.row(0)[x] = values[x];
    // The complement swaps 127 and 128, so both rows test the edge at threshold 128. The ninth
    // pixel spills into a second byte.
    image.row(1)[x] = uint8_t(255 - values[x]);
  }
  HGLOBAL h = rxtest::MakeDib(image);
  struct Case {
    uint8_t threshold;
    uint8_t row0[2], row1[2];
  };
  // Row 0 bits: 0 0 1 1 1 0 1 0 | 1; row 1 (255 - v): 1 1 0 0 0 1 0 1 | 0.
  const Case cases[] = {{128, {0x3A, 0x80}, {0xC5, 0x00}},
                        {0, {0xFF, 0x80}, {0xFF, 0x80}},
                        {255, {0x10, 0x00}, {0x80, 0x00}}};
  for (const Case& c : cases) {
    HGLOBAL result = static_cast<HGLOBAL>(rx::dither::BytesToBilevel(h, c.threshold));
    ASSERT_NE(result, nullptr);
    const Image out = rxtest::ReadDib(result);
    EXPECT_EQ(out.bits, 1);
    EXPECT_EQ(out.row(0)[0], c.row0[0]) << int(c.threshold);
    EXPECT_EQ(out.row(0)[1], c.row0[1]) << int(c.threshold);
    EXPECT_EQ(out.row(1)[0], c.row1[0]) << int(c.threshold);
    EXPECT_EQ(out.row(1)[1], c.row1[1]) << int(c.threshold);
    GlobalFree(result);
  }
  EXPECT_EQ(rxtest::LockCountOf(h), 0u);
  GlobalFree(h);
  HGLOBAL rgb = rxtest::MakeDib(rxtest::RandomImage(3, 3, 24, 1));
  EXPECT_EQ(rx::dither::BytesToBilevel(rgb, 128), nullptr);
  GlobalFree(rgb);
  EXPECT_EQ(rx::dither::BytesToBilevel(nullptr, 128), nullptr);
}

TEST(OrderedThresholds, SinglePrecisionSteps) {
  // 255 * 63 / 254 is 63.248..., rounded to float; with V = 255, v = 255 gives
  // exactly T. A byte 0 reaches only a cell holding 0.
  EXPECT_EQ(rx::dither::ScaledIntensity(255, 63, 255), 63.0f);
  EXPECT_EQ(rx::dither::ScaledIntensity(1, 255, 3), 85.0f);
  // EXPECT_EQ compares floats exactly, so the result must equal 50 / 3 rounded once to single
  // precision; a nearby value fails.
  EXPECT_EQ(rx::dither::ScaledIntensity(2, 25, 3), 50.0f / 3.0f);
  const auto& bayer = rx::dither::kThresholdMatrices[4];
  const auto first = rx::dither::CellThresholds(bayer, 63);
  // With 63 as both the largest byte and the largest entry, v scales to v * 63 / 63 = v. The
  // smallest byte reaching a cell is then the cell's own entry.
  for (int k = 0; k < 64; ++k) EXPECT_EQ(first[size_t(k)], bayer.entries[size_t(k)]) << k;
  // 256 is one more than a byte can hold and marks a cell that nothing reaches. An all-black image
  // gets it in every cell, including those holding 0.
  const auto none = rx::dither::CellThresholds(bayer, 0);
  for (int k = 0; k < 64; ++k) EXPECT_EQ(none[size_t(k)], 256) << k;
}

// Once the image has a pixel above 0, some byte reaches every cell: 255 scales to
// at least the largest entry. The optimised path keeps the thresholds in bytes.
TEST(OrderedThresholds, EveryCellIsReachedByAByte) {
  for (int type = 0; type < 7; ++type) {
    const auto& matrix = rx::dither::kThresholdMatrices[size_t(type)];
    // Starts at 1 because a largest byte of 0 gives 256 everywhere. The tightest case is 255,
    // where byte 255 scales to exactly the largest entry; with smaller values it scales higher.
    for (int largest = 1; largest < 256; ++largest) {
      const auto first = rx::dither::CellThresholds(matrix, uint8_t(largest));
      for (int k = 0; k < matrix.size * matrix.size; ++k)
        ASSERT_LE(first[size_t(k)], 255) << "type " << type << ", largest byte " << largest;
    }
  }
}

}  // namespace
