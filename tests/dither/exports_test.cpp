// The ten exports of the shared dither frame through their C interface: the
// checks and their status codes, the result blocks, byte-for-byte agreement with
// the restatement on random sources and photographs, and failure injection.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "exports_support.h"
#include "tests/support/level_scope.h"
#include "frame/thread_context.h"
#include "rastellox/platform_memory.h"

namespace {

using dithertest::AllVariants;
using dithertest::ExportVariant;
using dithertest::FilterStatus;
using dithertest::Variant;
using rxtest::Image;

// Feeds packed DIB blocks to each dither variant and checks the returned handle, the thread's
// status code, and the lock and block counts left behind. Calls that must fail go through
// ExpectRefused. Dither turns a successful call into plain bytes, which ExpectMatchesRestatement
// compares with an independently computed result. Both helpers first store this marker in the
// status, so an export that sets no status cannot pass on a code left by an earlier call. The
// marker equals none of the codes expected here (0, 1, 8, 17, 20).
constexpr uint32_t kUntouched = 0xC0FFEE;

// The status belongs to the calling thread's context, so the reset has to run on the thread that
// then calls the export.
void ResetStatus() { rx::CurrentThreadContext().lastFilterError = kUntouched; }

// A block holding exactly these bytes.
HGLOBAL BlockOf(const std::vector<uint8_t>& bytes) {
  // GHND asks for a movable block, so the handle must be locked to get a pointer. It is unlocked
  // again because ExpectRefused expects a lock count of zero after the export returns.
  HGLOBAL h = GlobalAlloc(GHND, bytes.size());
  auto* p = static_cast<uint8_t*>(GlobalLock(h));
  std::memcpy(p, bytes.data(), bytes.size());
  GlobalUnlock(h);
  return h;
}

// Stores v in the machine's byte order at byte offset at, with no range check: b must hold at
// least at + 4 bytes. The header tests patch biSize at 0, biWidth at 4, biHeight at 8,
// biCompression at 16 and biClrUsed at 32.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); }

// A source with a uniform value in every channel (and palette entry).
Image Uniform(int w, int h, uint16_t bits, uint8_t value) {
  Image image = rxtest::BlankImage(w, h, bits);
  if (bits == 24) {
    for (int r = 0; r < h; ++r) std::memset(image.row(r), value, size_t(3 * w));
  } else {
    // With the same colour in every entry, the pixel indexes no longer matter. The step of 4 walks
    // whole palette entries and leaves the fourth byte of each as it was.
    for (size_t i = 0; i < image.colorTable.size(); i += 4)
      image.colorTable[i] = image.colorTable[i + 1] = image.colorTable[i + 2] = value;
  }
  return image;
}

// Calls the variant, expects a null result with `code`, and that the caller's
// block is unlocked and no block was left behind.
void ExpectRefused(const ExportVariant& v, HGLOBAL source, int bits, uint32_t code,
                   const std::string& what) {
  // The caller's own block is already in this count, so an equal count afterwards means that the
  // export released whatever it had allocated before it gave up.
  const size_t live = RxLiveBlockCount();
  ResetStatus();
  HGLOBAL result = v.call(source, bits);
  EXPECT_EQ(result, nullptr) << v.name << " bits " << bits << ": " << what;
  // An unexpected result is released here so that one failure is not reported a second time as a
  // leftover block.
  if (result) GlobalFree(result);
  EXPECT_EQ(FilterStatus(), code) << v.name << " bits " << bits << ": " << what;
  EXPECT_EQ(RxLiveBlockCount(), live) << v.name << ": " << what;
  if (source) {
    EXPECT_EQ(rxtest::LockCountOf(source), 0u) << v.name << ": " << what;
  }
}

// Calls the variant and returns the result block's bytes (freeing the block),
// expecting success.
std::vector<uint8_t> Dither(const ExportVariant& v, HGLOBAL source, int bits) {
  // The checks below are EXPECTs because gtest's ASSERT macros need a function that returns void.
  // After a failed call the caller gets an empty vector and the test goes on.
  ResetStatus();
  HGLOBAL result = v.call(source, bits);
  EXPECT_NE(result, nullptr) << v.name << " bits " << bits;
  EXPECT_EQ(FilterStatus(), 0u) << v.name << " bits " << bits;
  if (!result) return {};
  std::vector<uint8_t> bytes = rxtest::BlockBytes(result);
  GlobalFree(result);
  return bytes;
}

void ExpectMatchesRestatement(const ExportVariant& v, const Image& source, int bits,
                              const std::string& what) {
  HGLOBAL h = rxtest::MakeDib(source);
  const std::vector<uint8_t> before = rxtest::BlockBytes(h);
  const std::vector<uint8_t> actual = Dither(v, h, bits);
  // The export works on the caller's block, so its bytes are compared with a copy taken before the
  // call. A pass that wrote into the source would be caught here even if its output were right.
  EXPECT_EQ(rxtest::BlockBytes(h), before) << v.name << ": the source was changed";
  GlobalFree(h);
  const std::string diff = dithertest::FirstDifference(actual, dithertest::Expected(v, source, bits));
  EXPECT_TRUE(diff.empty()) << v.name << " to " << bits << " bits, " << what << ": " << diff;
}

TEST(DitherChecks, ArgumentsAndDepths) {
  const Image rgb = rxtest::RandomImage(5, 3, 24, 1);
  HGLOBAL rgbBlock = rxtest::MakeDib(rgb);
  for (const ExportVariant& v : AllVariants()) {
    // 24 is refused with 8 although the source is 24-bit too: the target is checked against the
    // accepted list before it is compared with the source depth, which would give 20.
    for (int bits : {0, 2, 3, 16, 24, -1})
      ExpectRefused(v, rgbBlock, bits, 8, "bits not accepted");
    // Relies on acceptedBits being non-empty and in ascending order, so that back() is the largest
    // target.
    if (v.acceptedBits.back() != 8) ExpectRefused(v, rgbBlock, 8, 8, "no 8-bit target");
    for (int bits : v.acceptedBits) {
      ExpectRefused(v, nullptr, bits, 8, "null source");
      // Makes the first lock fail, which is the export's lock on the source; that has its own
      // code, 17.
      RxFailLock(1, 0);
      ExpectRefused(v, rgbBlock, bits, 17, "source cannot be locked");
      // Switches the injected failure off again, so that the next depth and the cases below lock
      // their blocks normally.
      RxFailLock(0, 0);
    }
    // Target depth not smaller than the source's, or a source depth the frame
    // does not read.
    struct DepthCase {
      uint16_t sourceBits;
      int bits;
    };
    const DepthCase depthCases[] = {{4, 4}, {4, 8}, {8, 8}, {1, 1}, {1, 4}, {1, 8},
                                    {16, 1}, {16, 4}, {16, 8}, {32, 1}, {32, 4}, {32, 8}};
    for (const DepthCase& c : depthCases) {
      // A variant without an 8-bit target refuses 8 as an argument, with code 8, before it looks
      // at the source, so the 20 expected here would not appear.
      if (c.bits == 8 && v.acceptedBits.back() != 8) continue;
      HGLOBAL h = rxtest::MakeDib(rxtest::RandomImage(6, 2, c.sourceBits, 2));
      ExpectRefused(v, h, c.bits, 20, std::to_string(c.sourceBits) + "-bit source");
      GlobalFree(h);
    }
    // A zero-byte working block cannot be locked.
    for (auto [w, h] : {std::pair{0, 4}, std::pair{4, 0}, std::pair{0, 0}}) {
      HGLOBAL block = rxtest::MakeDib(rxtest::BlankImage(w, h, 24));
      ExpectRefused(v, block, 1, 1, "empty image");
      GlobalFree(block);
    }
  }
  GlobalFree(rgbBlock);
}

// Headers the frame's fixed offsets would misread, or that promise more than the
// block holds, are refused with 8; headers that only look unusual are accepted.
TEST(DitherChecks, HeadersTheFrameCannotRead) {
  // patch receives its own copy of a valid block's bytes and returns the altered block. It is a
  // plain function pointer, so the lambdas in the table cannot capture anything.
  struct HeaderCase {
    const char* what;
    uint16_t sourceBits;
    std::vector<uint8_t> (*patch)(std::vector<uint8_t> bytes);
    bool accepted;
  };
  // Each case alters a valid 5 x 3 block. At 24 bits a row takes 15 bytes, padded to 16, so the
  // block has 40 + 48 = 88 bytes; a height of 4 would need 104. At 8 bits it has 40 + 1024 + 24 =
  // 1088 bytes, and dropping one leaves the last row incomplete. The huge width gives a row size
  // that does not fit in 32 bits, so the size check must not wrap.
  const HeaderCase cases[] = {
      {"core header size 12", 24, [](std::vector<uint8_t> b) { Put32(b, 0, 12); return b; }, false},
      {"version-5 header size", 8, [](std::vector<uint8_t> b) { Put32(b, 0, 124); return b; }, false},
      {"24-bit with 5 colours used", 24, [](std::vector<uint8_t> b) { Put32(b, 32, 5); return b; }, false},
      {"8-bit with 17 colours used", 8, [](std::vector<uint8_t> b) { Put32(b, 32, 17); return b; }, false},
      {"4-bit with 300 colours used", 4, [](std::vector<uint8_t> b) { Put32(b, 32, 300); return b; }, false},
      {"run-length 8-bit", 8, [](std::vector<uint8_t> b) { Put32(b, 16, 1); return b; }, false},
      {"run-length 4-bit", 4, [](std::vector<uint8_t> b) { Put32(b, 16, 2); return b; }, false},
      {"bit fields", 24, [](std::vector<uint8_t> b) { Put32(b, 16, 3); return b; }, false},
      {"embedded PNG", 24, [](std::vector<uint8_t> b) { Put32(b, 16, 5); return b; }, false},
      {"top-down rows", 24, [](std::vector<uint8_t> b) { Put32(b, 8, uint32_t(-3)); return b; }, false},
      {"negative width", 24, [](std::vector<uint8_t> b) { Put32(b, 4, uint32_t(-7)); return b; }, false},
      {"one row more than the block holds", 24,
       [](std::vector<uint8_t> b) { Put32(b, 8, 4); return b; }, false},
      {"block one byte short", 8, [](std::vector<uint8_t> b) { b.pop_back(); return b; }, false},
      {"block shorter than a header", 24, [](std::vector<uint8_t> b) { b.resize(30); return b; }, false},
      {"huge width", 24, [](std::vector<uint8_t> b) { Put32(b, 4, 0x7FFFFFFF); return b; }, false},
      // Accepted: a full count in biClrUsed, a colour-space tag, a larger block.
      {"8-bit with 256 colours used", 8, [](std::vector<uint8_t> b) { Put32(b, 32, 256); return b; }, true},
      {"4-bit with 16 colours used", 4, [](std::vector<uint8_t> b) { Put32(b, 32, 16); return b; }, true},
      {"colour-space tag 12", 24, [](std::vector<uint8_t> b) { Put32(b, 16, 12); return b; }, true},
      {"spare bytes after the rows", 24,
       [](std::vector<uint8_t> b) { b.resize(b.size() + 9, 0x5A); return b; }, true},
  };
  for (const HeaderCase& c : cases) {
    const Image source = rxtest::RandomImage(5, 3, c.sourceBits, 7);
    HGLOBAL plain = rxtest::MakeDib(source);
    HGLOBAL patched = BlockOf(c.patch(rxtest::BlockBytes(plain)));
    for (const ExportVariant& v : AllVariants()) {
      if (c.accepted) {
        // An accepted oddity must not change the picture, so the patched block is compared with
        // the unpatched one. Target 1 is below every source depth in the table, which keeps the
        // depth check out of the way.
        EXPECT_EQ(Dither(v, patched, 1), Dither(v, plain, 1)) << v.name << ": " << c.what;
      } else {
        ExpectRefused(v, patched, 1, 8, c.what);
      }
    }
    GlobalFree(patched);
    GlobalFree(plain);
  }
}

TEST(DitherChecks, SuccessClearsAnEarlierCode) {
  HGLOBAL h = rxtest::MakeDib(rxtest::RandomImage(4, 4, 24, 3));
  for (const ExportVariant& v : AllVariants()) {
    ResetStatus();
    EXPECT_EQ(v.call(nullptr, 1), nullptr);
    EXPECT_EQ(FilterStatus(), 8u);
    // Called directly and not through Dither, which would overwrite the 8 with the marker before
    // the export had a chance to clear it.
    HGLOBAL result = v.call(h, 1);
    EXPECT_EQ(FilterStatus(), 0u) << v.name;
    GlobalFree(result);
  }
  GlobalFree(h);
}

TEST(DitherResults, SizesHeadersAndPalettes) {
  Image source = rxtest::RandomImage(10, 3, 24, 4);
  // Unusual resolutions, one of them negative, show that the result takes both fields from the
  // source with their sign.
  source.xPelsPerMeter = 1234;
  source.yPelsPerMeter = -77;
  HGLOBAL h = rxtest::MakeDib(source);
  // A block is the header, 4 bytes for each palette entry and the padded rows. At 4 bits, 10
  // pixels fill 5 bytes, padded to 8, so the total is 40 + 16 * 4 + 3 * 8 = 128; sizeImage counts
  // only the 24 bytes of rows.
  struct SizeCase {
    int bits;
    size_t blockBytes;
    uint32_t sizeImage;
  };
  // Strides: 1 bit 4, 4 bits 8, 8 bits 12 bytes.
  const SizeCase sizes[] = {{1, 40 + 8 + 12, 12}, {4, 40 + 64 + 24, 24}, {8, 40 + 1024 + 36, 36}};
  for (const SizeCase& s : sizes) {
    HGLOBAL result = DitherBurkes(h, s.bits);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(GlobalSize(result), s.blockBytes);
    const BITMAPINFOHEADER hd = rxtest::HeaderOf(result);
    EXPECT_EQ(hd.biSize, 40u);
    EXPECT_EQ(hd.biWidth, 10);
    EXPECT_EQ(hd.biHeight, 3);
    EXPECT_EQ(hd.biPlanes, 1);
    EXPECT_EQ(hd.biBitCount, s.bits);
    EXPECT_EQ(hd.biCompression, 0u);
    EXPECT_EQ(hd.biSizeImage, s.sizeImage);
    EXPECT_EQ(hd.biXPelsPerMeter, 1234);
    EXPECT_EQ(hd.biYPelsPerMeter, -77);
    EXPECT_EQ(hd.biClrUsed, 1u << s.bits);
    EXPECT_EQ(hd.biClrImportant, 0u);
    const std::vector<uint8_t> bytes = rxtest::BlockBytes(result);
    // Palette entry i as its four stored bytes: blue, green, red and the reserved byte.
    auto quad = [&](size_t i) {
      return std::vector<uint8_t>(bytes.begin() + long(40 + 4 * i), bytes.begin() + long(44 + 4 * i));
    };
    if (s.bits == 1) {
      EXPECT_EQ(quad(0), (std::vector<uint8_t>{0, 0, 0, 0}));
      EXPECT_EQ(quad(1), (std::vector<uint8_t>{255, 255, 255, 0}));
    } else if (s.bits == 4) {
      // In a 4-bit index, bit 1 stands for blue, bit 2 for green and bit 3 for red. Index 6 (0110)
      // is therefore blue plus green, and 9 (1001) is red, with 255 in the fourth byte.
      EXPECT_EQ(quad(6), (std::vector<uint8_t>{255, 255, 0, 0}));
      EXPECT_EQ(quad(9), (std::vector<uint8_t>{0, 0, 255, 255}));
      // Only even pixel values.
      for (size_t i = 40 + 64; i < bytes.size(); ++i) EXPECT_EQ(bytes[i] & 0x11, 0) << i;
    } else {
      // The 8-bit index holds three bits of red, three of green and two of blue, scaled by 36, 36
      // and 85. 0x6D is 011 011 01, so red and green are 3 * 36 = 108 and blue is 1 * 85. The top
      // index reaches only 7 * 36 = 252 in red and green.
      EXPECT_EQ(quad(255), (std::vector<uint8_t>{255, 252, 252, 0}));
      EXPECT_EQ(quad(0x6D), (std::vector<uint8_t>{85, 108, 108, 0}));
    }
    EXPECT_EQ(rxtest::LockCountOf(result), 0u);
    GlobalFree(result);
  }
  GlobalFree(h);
}

struct SourceKind {
  uint16_t bits;
  bool randomPadding;  // padding bytes of palette rows are read by the frame too
};

Image RandomSource(int w, int h, SourceKind kind, uint32_t seed) {
  Image image = rxtest::RandomImage(w, h, kind.bits, seed);
  if (kind.randomPadding) {
    std::mt19937 rng(seed * 7 + 1);
    // Replaces the pixels along with the padding. The generator is seeded from the image's seed,
    // so the seed in a failure message is enough to rebuild the same bytes.
    for (auto& b : image.rows) b = uint8_t(rng());
  }
  return image;
}

TEST(DitherResults, MatchTheRestatementOnRandomSources) {
  // The widths lie around the points where 1-bit output starts a new byte (8 to 9 pixels) and a
  // new 4-byte unit (32 to 33 pixels).
  const int widths[] = {1, 2, 3, 4, 5, 7, 8, 9, 31, 32, 33};
  const int heights[] = {1, 2, 5};
  const SourceKind kinds[] = {{4, false}, {8, false}, {24, false}, {4, true}, {8, true}};
  uint32_t seed = 100;
  for (const ExportVariant& v : AllVariants())
    for (const SourceKind& kind : kinds)
      for (int bits : v.acceptedBits) {
        // Targets not below the source depth are refused with 20, so there is no image to compare.
        if (bits >= kind.bits) continue;
        for (int w : widths)
          for (int h : heights) {
            const Image source = RandomSource(w, h, kind, ++seed);
            ExpectMatchesRestatement(v, source,  bits,
                                     std::to_string(kind.bits) + "-bit " + std::to_string(w) +
                                         " x " + std::to_string(h) + " seed " + std::to_string(seed));
          }
        // One larger image with gradients, where errors build up over many rows.
        Image big = RandomSource(67, 41, kind, ++seed);
        ExpectMatchesRestatement(v, big, bits, std::to_string(kind.bits) + "-bit 67 x 41");
      }
}

// A centre crop of a photograph: the whole picture normally, a smaller part in
// sanitizer builds.
Image Crop(const Image& photo, int w, int h) {
  if (w >= photo.width && h >= photo.height) return photo;
  Image out = rxtest::BlankImage(w, h, 24);
  const int x0 = (photo.width - w) / 2, y0 = (photo.height - h) / 2;
  // The offset and length count 3 bytes per pixel, so the photograph must be 24-bit.
  for (int r = 0; r < h; ++r) std::memcpy(out.row(r), photo.row(y0 + r) + 3 * x0, size_t(3 * w));
  return out;
}

TEST(DitherResults, MatchTheRestatementOnPhotographs) {
  for (const std::string& name : rxtest::SampleNames()) {
    Image photo = rxtest::LoadSample(name);
    if (dithertest::Sanitized()) photo = Crop(photo, 96, 64);
    // The three depths cover each possible reduction: 24-bit sources go to 8, 4 and 1 bits, 8-bit
    // ones to 4 and 1, and 4-bit ones to 1.
    const Image sources[] = {photo, dithertest::GreyIndexImage(photo, 8),
                             dithertest::GreyIndexImage(photo, 4)};
    for (const Image& source : sources)
      for (const ExportVariant& v : AllVariants())
        for (int bits : v.acceptedBits)
          if (bits < source.bits)
            ExpectMatchesRestatement(v, source, bits,
                                     name + " as " + std::to_string(source.bits) + "-bit");
  }
}

TEST(DitherBehaviour, FlagOfTheExtendedFloydSteinberg) {
  const Image grey = Uniform(24, 16, 24, 100);
  HGLOBAL h = rxtest::MakeDib(grey);
  for (int bits : {1, 4}) {
    EXPECT_NE(Dither(Variant("DitherFS4Ex(0)"), h, bits), Dither(Variant("DitherFS4Ex(1)"), h, bits))
        << bits << " bits: accumulate and overwrite differ on mid-grey";
  }
  // At 8 bits both flag values must give the same image.
  EXPECT_EQ(Dither(Variant("DitherFS4Ex(0)"), h, 8), Dither(Variant("DitherFS4Ex(1)"), h, 8));
  GlobalFree(h);
}

TEST(DitherBehaviour, UniformSources) {
  for (uint16_t depth : {uint16_t(4), uint16_t(8), uint16_t(24)})
    for (const ExportVariant& v : AllVariants())
      for (int bits : v.acceptedBits) {
        if (bits >= depth) continue;
        for (uint8_t value : {uint8_t(0), uint8_t(255)}) {
          const Image source = Uniform(13, 5, depth, value);
          HGLOBAL h = rxtest::MakeDib(source);
          HGLOBAL result = v.call(h, bits);
          ASSERT_NE(result, nullptr);
          const Image out = rxtest::ReadDib(result);
          // White is 14 and not 15 at 4 bits, because bit 0 of the pixel stays clear.
          const unsigned full = bits == 1 ? 1 : bits == 4 ? 14 : 255;
          for (int r = 0; r < out.height; ++r)
            for (int x = 0; x < out.width; ++x) {
              // Pixels are packed from the high bits down. At 1 bit, x = 10 lies in byte 1 and is
              // shifted right by 8 - 1 - 2 = 5; at 4 bits, x = 3 starts at bit 12, the low half of
              // byte 1, with shift 0.
              const size_t bit = size_t(x) * size_t(bits);
              const unsigned pixel =
                  (out.row(r)[bit / 8] >> (8 - bits - int(bit % 8))) & ((1u << bits) - 1);
              ASSERT_EQ(pixel, value ? full : 0u)
                  << v.name << " " << depth << "->" << bits << " value " << int(value) << " at "
                  << x << "," << r;
            }
          GlobalFree(result);
          GlobalFree(h);
        }
      }
}

TEST(DitherBehaviour, SharpStaysDarkOnFaintGreyWhereSmoothLightsPixels) {
  HGLOBAL h = rxtest::MakeDib(Uniform(32, 32, 24, 30));
  auto setBits = [](const std::vector<uint8_t>& block) {
    int n = 0;
    // Pixel data starts at 48, after the header and two palette entries. Rows of 32 pixels fill
    // their 4 bytes exactly, so no padding bits are counted.
    for (size_t i = 48; i < block.size(); ++i) n += __builtin_popcount(block[i]);
    return n;
  };
  EXPECT_EQ(setBits(Dither(Variant("DitherSharp"), h, 1)), 0);
  EXPECT_GT(setBits(Dither(Variant("DitherSmooth"), h, 1)), 0);
  GlobalFree(h);
}

// For a 1-pixel-wide image only the share into column 0 of the row below comes
// back: v(r) = grey(r) + s(r - 1), with s the weight-at-(1, 0) share of the
// pixel's error. Every scheme but two-row Sierra clears that entry at the start
// of the row, so a pixel without error passes nothing on; Sierra keeps the share
// of the row before.
TEST(DitherBehaviour, WidthOneColumnFollowsTheOneShareBelow) {
  struct Column {
    const char* variant;
    int weightBelow;
    int divisor;
    bool keepsOldShare;
  };
  const Column columns[] = {{"DitherFS4", 5, 16, false},    {"DitherJJN", 7, 48, false},
                            {"DitherStucki", 8, 42, false}, {"DitherBurkes", 8, 32, false},
                            {"DitherSierra", 1, 4, true},   {"DitherSA", 0, 200, false}};
  Image source = rxtest::RandomImage(1, 60, 24, 11);
  // Black and white alternate (row 0 black, row 7 white, row 14 black). With nothing carried in,
  // such a row leaves no error, and that is where clearing the old share and keeping it give
  // different results.
  for (int r = 0; r < 60; r += 7) std::memset(source.row(r), r % 2 ? 255 : 0, 3);  // e = 0 rows
  HGLOBAL h = rxtest::MakeDib(source);
  for (const Column& c : columns) {
    const ExportVariant& v = Variant(c.variant);
    const std::vector<uint8_t> block = Dither(v, h, 1);
    // Each one-pixel row still takes 4 bytes. This has to be an ASSERT, as the loop below indexes
    // the block by row.
    ASSERT_EQ(block.size(), 48u + 4 * 60);
    int carried = 0;
    for (int r = 0; r < 60; ++r) {
      const uint8_t* px = source.row(r);
      // Pixels are stored blue, green, red, so px[2] has the red weight of 30. The division
      // truncates before the carried share is added.
      const int value = (30 * px[2] + 59 * px[1] + 11 * px[0]) / 100 + carried;
      const bool on = value > 128;
      ASSERT_EQ((block[48 + 4 * size_t(r)] >> 7) != 0, on) << v.name << " row " << r;
      const int e = on ? value - 255 : value;
      // Worked for 5/16 with two rows of grey 100: the first stays dark, e = 100, and passes on
      // 500 / 16 = 31. The second reaches 131, which is over 128, so it is lit with e = -124 and
      // passes on -620 / 16 = -38. The division truncates towards zero for negative errors too.
      if (e != 0 || !c.keepsOldShare) carried = c.weightBelow * e / c.divisor;
    }
  }
  GlobalFree(h);
}

// State kept from the first call, or working memory read before it is written, could make the
// second image differ.
TEST(DitherBehaviour, IdenticalCallsGiveIdenticalImages) {
  HGLOBAL h = rxtest::MakeDib(rxtest::RandomImage(21, 9, 8, 5));
  for (const ExportVariant& v : AllVariants())
    for (int bits : v.acceptedBits)
      if (bits < 8) {
        EXPECT_EQ(Dither(v, h, bits), Dither(v, h, bits)) << v.name;
      }
  GlobalFree(h);
}

// Every allocation and every lock an export makes, failing once and from then
// on: null with 1 (17 for the source's own lock), nothing left allocated or
// locked; or, past the last site, the normal result. The optimised and the plain
// row passes work in the same blocks; both are swept.
TEST(DitherFaults, EveryAllocationAndLock) {
  const Image sources[] = {rxtest::RandomImage(9, 4, 24, 21), rxtest::RandomImage(6, 3, 8, 22)};
  for (bool fast : {true, false}) {
    // Lives for the whole loop body, so every call in a sweep takes the same path. Both paths are
    // held to the same expected bytes.
    const rxtest::LevelScope level(fast ? rx::simd::ProcessorLevel() : rx::simd::Level::kPlain);
    for (const Image& source : sources) {
      HGLOBAL h = rxtest::MakeDib(source);
      for (const ExportVariant& v : AllVariants())
        for (int bits : v.acceptedBits) {
          if (bits >= source.bits) continue;
          // Worked out before the sweep starts, so that no injected failure can reach it.
          const std::vector<uint8_t> expected = dithertest::Expected(v, source, bits);
          const size_t live = RxLiveBlockCount();
          HGLOBAL result = nullptr;
          uint32_t code = 0;
          int refused = 0;
          // The first callback runs the export under one injected failure and leaves its outcome
          // in the captured variables; the second judges that outcome. The status is reset on each
          // run, so a code cannot carry over from the previous one.
          const int runs = rxtest::SweepFailures(
              [&] {
                ResetStatus();
                result = v.call(h, bits);
                code = FilterStatus();
              },
              [&](const rxtest::FailureSite& site) {
                const std::string where = std::string(v.name) + " bits " + std::to_string(bits) +
                                          ", " + site.Describe();
                EXPECT_EQ(rxtest::LockCountOf(h), 0u) << where;
                if (result) {
                  EXPECT_EQ(code, 0u) << where;
                  EXPECT_EQ(rxtest::BlockBytes(result), expected) << where;
                  // Must come before the live count is compared, since a successful result is
                  // itself a live block.
                  GlobalFree(result);
                } else {
                  // Sites are numbered from 1, and the export locks the source before any block of
                  // its own, so only the first lock gives 17.
                  const bool sourceLock = site.kind == rxtest::FailureKind::kLock && site.n == 1;
                  EXPECT_EQ(code, sourceLock ? 17u : 1u) << where;
                  ++refused;
                }
                EXPECT_EQ(RxLiveBlockCount(), live) << where;
              });
          // Four working and result blocks, each allocated and locked, plus the
          // source's lock: every one of them must have been made to fail.
          EXPECT_GE(refused, 4 * 4 + 2) << v.name << " bits " << bits << " in " << runs << " runs"
                                        << (fast ? "" : " (plain path)");
        }
      GlobalFree(h);
    }
  }
}

}  // namespace
