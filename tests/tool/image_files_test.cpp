// The tool's BMP, PNG and TIFF readers and writers: byte-exact round trips for every
// depth, top-down files, and bad files refused with a message.
#include <gtest/gtest.h>

#include <png.h>

#include <cstring>
#include <random>

#include "image_io/bmp.h"
#include "image_io/codecs.h"
#include "image_io/png_file.h"
#include "image_io/raster.h"

namespace rastello {
namespace {

// Seeded random pictures pass through an encoder and straight back through the matching decoder in
// memory, and the whole block (header, palette, pixels and row padding) must come back unchanged.
// The bad-file tests instead take a valid encoded file, patch or cut its bytes at known offsets
// and expect an ImageError. Fixed seeds make a failing picture reproducible. Rows are numbered
// from the bottom, as the blocks store them.
Dib RandomDib(int32_t w, int32_t h, uint16_t bits, uint32_t seed) {
  uint32_t entries = bits <= 8 ? (1u << bits) : 0;
  Dib dib = MakeDib(w, h, bits, entries);
  std::mt19937 rng(seed);
  for (uint32_t i = 0; i < entries; ++i)
    for (int c = 0; c < 3; ++c) dib.bytes[40 + 4 * i + size_t(c)] = static_cast<uint8_t>(rng());
  // Rounds the row's bits up to whole bytes: 9 pixels at 1 bit give (9 + 7) / 8 = 2.
  size_t used = (size_t(bits) * size_t(w) + 7) / 8;
  for (int32_t y = 0; y < h; ++y) {
    for (size_t i = 0; i < used; ++i) dib.row(y)[i] = static_cast<uint8_t>(rng());
    // Bits past the last pixel carry no picture data, so random ones there could fail the byte
    // comparison. For 3 pixels at 4 bits, tail is 4 and the mask 0xF0 keeps the upper half of byte
    // 1.
    size_t tail = (size_t(bits) * size_t(w)) % 8;
    if (tail) dib.row(y)[used - 1] &= static_cast<uint8_t>(0xFF << (8 - tail));
  }
  return dib;
}

void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) { std::memcpy(v.data() + at, &x, 4); }

class RoundTrip : public ::testing::TestWithParam<std::tuple<uint16_t, int32_t>> {};

TEST_P(RoundTrip, BmpIsByteExact) {
  auto [bits, width] = GetParam();
  Dib dib = RandomDib(width, 5, bits, 7u * bits + uint32_t(width));
  Dib back = DecodeBmp(EncodeBmp(dib));
  EXPECT_EQ(back.bytes, dib.bytes);
}

// At 32 bits the random fourth byte of each pixel is compared too, so PNG must preserve it.
TEST_P(RoundTrip, PngIsByteExact) {
  auto [bits, width] = GetParam();
  Dib dib = RandomDib(width, 5, bits, 11u * bits + uint32_t(width));
  Dib back = DecodePng(EncodePng(dib));
  EXPECT_EQ(back.bytes, dib.bytes);
}

// DecodeImage is given only the bytes, so this also covers recognising the format.
TEST_P(RoundTrip, TiffIsByteExactButForAlpha) {
  auto [bits, width] = GetParam();
  Dib dib = RandomDib(width, 5, bits, 13u * bits + uint32_t(width));
  Dib back = DecodeImage(EncodeImage(dib, ImageFormat::kTiff, CodecOptions{}));
  if (bits == 32) {  // the alpha byte is dropped on reading
    // Fatal on a mismatch, because the loop below steps through the decoded rows at 3 bytes a
    // pixel.
    ASSERT_EQ(back.bitCount(), 24);
    for (int32_t y = 0; y < 5; ++y)
      for (int32_t x = 0; x < width; ++x)
        ASSERT_EQ(std::memcmp(back.row(y) + 3 * x, dib.row(y) + 4 * x, 3), 0) << x << "," << y;
  } else {
    EXPECT_EQ(back.bytes, dib.bytes);
  }
}

// Widths 7, 8 and 9 straddle a byte boundary at 1 bit; 33 needs a fifth byte and so a second
// 4-byte unit of stride.
INSTANTIATE_TEST_SUITE_P(EveryDepthAndSmallWidths, RoundTrip,
                         ::testing::Combine(::testing::Values<uint16_t>(1, 4, 8, 24, 32),
                                            ::testing::Values(1, 2, 3, 7, 8, 9, 33)));

TEST(BmpFiles, TopDownRowsAreStoredBottomUp) {
  Dib dib = RandomDib(3, 4, 24, 5);
  std::vector<uint8_t> file = EncodeBmp(dib);
  // Flip the stored rows and negate the height: the same picture, top-down.
  size_t offset = 14 + dib.bitsOffset(), stride = dib.stride();
  for (int32_t y = 0; y < 4; ++y)
    std::memcpy(file.data() + offset + size_t(y) * stride, dib.row(3 - y), stride);
  // The height field lies 8 bytes into the info header, which follows the 14-byte file header.
  Put32(file, 14 + 8, static_cast<uint32_t>(-4));
  EXPECT_EQ(DecodeBmp(file).bytes, dib.bytes);
}

TEST(BmpFiles, ColourSpaceTagsSurvive) {
  Dib dib = RandomDib(4, 2, 24, 9);
  Put32(dib.bytes, 16, 14);  // an HSV image
  Dib back = DecodeBmp(EncodeBmp(dib));
  EXPECT_EQ(back.compression(), 14u);
  // PNG has no place for the tag, so encoding must fail.
  EXPECT_THROW(EncodePng(dib), ImageError);
}

struct BadFile {
  const char* what;
  std::vector<uint8_t> (*make)();
  const char* message;
};

std::vector<uint8_t> GoodBmp() { return EncodeBmp(RandomDib(4, 4, 8, 3)); }

TEST(BmpFiles, BadFilesAreRefusedWithAMessage) {
  // Each lambda builds its own file, so no damage carries over to the next case. The absurd
  // dimensions multiply to 2^60 pixels, a product that wraps to 0 in 32 bits.
  const BadFile cases[] = {
      {"wrong magic", [] { auto f = GoodBmp(); f[0] = 'X'; return f; }, "not a BMP"},
      {"truncated pixels", [] { auto f = GoodBmp(); f.resize(f.size() - 3); return f; }, "truncated"},
      {"truncated header", [] { auto f = GoodBmp(); f.resize(20); return f; }, "truncated"},
      {"absurd dimensions", [] { auto f = GoodBmp(); Put32(f, 18, 1u << 30); Put32(f, 22, 1u << 30); return f; },
       "not supported"},
      {"zero width", [] { auto f = GoodBmp(); Put32(f, 18, 0); return f; }, "not supported"},
      {"palette index out of range", [] { auto f = GoodBmp(); Put32(f, 14 + 32, 4); f[14 + 40 + 16] = 200; return f; },
       "palette index"},
      {"embedded JPEG", [] { auto f = GoodBmp(); Put32(f, 14 + 16, 4); return f; }, "compressed"},
      {"7 bits", [] { auto f = GoodBmp(); f[14 + 14] = 7; return f; }, "7 bits"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      DecodeBmp(c.make());
      ADD_FAILURE() << "accepted";
    } catch (const ImageError& e) {
      // Only a fragment of the message is matched, so the wording around it may change.
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

TEST(PngFiles, BadFilesAreRefusedWithAMessage) {
  std::vector<uint8_t> good = EncodePng(RandomDib(16, 16, 24, 1));
  std::vector<uint8_t> magic = good;
  magic[1] = 'Q';
  std::vector<uint8_t> truncated(good.begin(), good.begin() + static_cast<ptrdiff_t>(good.size() / 2));
  EXPECT_THROW(DecodePng(magic), ImageError);
  EXPECT_THROW(DecodePng(truncated), ImageError);
}

TEST(PngFiles, GreyImagesBecomeEightBitsWithAGreyPalette) {
  const uint8_t grey[2 * 3] = {10, 20, 30, 200, 210, 250};  // top row first
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = 3;
  image.height = 2;
  image.format = PNG_FORMAT_GRAY;
  png_alloc_size_t size = 0;
  // The first call measures and the second writes; size then holds the bytes written, hence the
  // resize.
  ASSERT_TRUE(png_image_write_get_memory_size(image, size, 0, grey, 0, nullptr));
  std::vector<uint8_t> file(size);
  ASSERT_TRUE(png_image_write_to_memory(&image, file.data(), &size, 0, grey, 0, nullptr));
  file.resize(size);
  Dib dib = DecodePng(file);
  ASSERT_EQ(dib.bitCount(), 8);
  ASSERT_EQ(dib.colorTableEntries(), 256u);
  // With entry i equal to level i, the pixel bytes below can be compared directly with the grey
  // values.
  for (uint32_t i = 0; i < 256; ++i)
    EXPECT_EQ(dib.colorTable()[4 * i], i);
  EXPECT_EQ(dib.row(1)[0], 10);  // the top row is stored last
  EXPECT_EQ(dib.row(0)[2], 250);
}

}  // namespace
}  // namespace rastello
