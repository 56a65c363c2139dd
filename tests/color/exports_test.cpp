// The exported per-pixel conversions, called through librastellox.so, give the
// same bytes as the inline kernels on every pixel of a sample photograph.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "color/conversions.h"
#include "rastellox/rastellox.h"
#include "test_dib.h"

namespace {

struct Pixel3Export {
  const char* name;
  BYTE* (*exported)(BYTE*, const BYTE*);
  rx::color::Pixel3Fn internal;
  bool cmyk_source;
};

struct CmykExport {
  const char* name;
  DWORD (*exported)(const BYTE*);
  rx::color::PixelToCmykFn internal;
};

#define RX_TEST_PIXEL3(FROM, TO) \
  {#FROM "to" #TO, &::FROM##to##TO, &rx::color::FROM##to##TO, std::string(#FROM) == "CMYK"},
const Pixel3Export kPixel3Exports[] = {RX_COLOR_PIXEL3_PAIRS(RX_TEST_PIXEL3)};
#undef RX_TEST_PIXEL3

#define RX_TEST_TO_CMYK(FROM) {#FROM "toCMYK", &::FROM##toCMYK, &rx::color::FROM##toCMYK},
const CmykExport kCmykExports[] = {RX_COLOR_CMYK_SOURCES(RX_TEST_TO_CMYK)};
#undef RX_TEST_TO_CMYK

// The photograph's bytes, read as a stream of pixels of any model: 3-byte sources
// step by 3, CMYK sources read 4 bytes at each step.
std::vector<uint8_t> PhotoBytes() {
  const rxtest::Image image = rxtest::LoadSample("coffee.png");
  std::vector<uint8_t> bytes;
  for (int32_t y = 0; y < image.height; ++y) {
    const uint8_t* row = image.row(y);
    bytes.insert(bytes.end(), row, row + size_t(image.width) * 3);
  }
  return bytes;
}

TEST(PixelExports, AgreeWithInternalKernelsOnAPhotograph) {
  const std::vector<uint8_t> bytes = PhotoBytes();
  ASSERT_GT(bytes.size(), 1000u);
  EXPECT_EQ(std::size(kPixel3Exports), 64u);
  EXPECT_EQ(std::size(kCmykExports), 8u);
  for (const Pixel3Export& e : kPixel3Exports) {
    size_t differ = 0;
    for (size_t i = 0; i + 4 <= bytes.size(); i += 3) {
      uint8_t a[3] = {1, 2, 3}, b[3] = {4, 5, 6};
      ASSERT_EQ(e.exported(a, &bytes[i]), a) << e.name;
      e.internal(b, &bytes[i]);
      differ += std::memcmp(a, b, 3) != 0;
    }
    EXPECT_EQ(differ, 0u) << e.name;
  }
  for (const CmykExport& e : kCmykExports) {
    size_t differ = 0;
    for (size_t i = 0; i + 3 <= bytes.size(); i += 3) differ += e.exported(&bytes[i]) != e.internal(&bytes[i]);
    EXPECT_EQ(differ, 0u) << e.name;
  }
}

// One worked example per calling form, through the C interface as a caller sees it.
TEST(PixelExports, WorkedExamplesThroughTheLibrary) {
  const BYTE yiq[3] = {128, 200, 60};
  BYTE hsv[3];
  EXPECT_EQ(YIQtoHSV(hsv, yiq), hsv);
  EXPECT_EQ(std::vector<int>(hsv, hsv + 3), (std::vector<int>{39, 255, 166}));
  EXPECT_EQ(YIQtoCMYK(yiq), 0x58FE1000u);  // K 88, Y 254, M 16, C 0
  const BYTE cmyk[4] = {10, 20, 30, 40};
  BYTE rgb[3];
  CMYKtoRGB(rgb, cmyk);
  EXPECT_EQ(std::vector<int>(rgb, rgb + 3), (std::vector<int>{205, 195, 185}));
}

}  // namespace
