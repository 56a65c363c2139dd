// The table-driven HSI byte conversions against the double conversions they
// stand for, over every input.
#include <gtest/gtest.h>

#include "adjust/hsi_bytes.h"
#include "color/conversions.h"
#include "sweep.h"

namespace {

using rx::adjust::HsiTables;

// The 24-bit counter is the colour itself, red in the top byte: 0x0A141E gives 10, 20, 30. A
// stride of 1 visits all 16,777,216 colours and a larger one samples them; a stride of 0 would
// never end the loop.
TEST(HsiBytes, RgbToHsiEqualsTheDoubleConversionForEveryColour) {
  const auto& tables = HsiTables();
  const uint32_t stride = adjust_test::SweepStride();
  for (uint32_t v = 0; v < (1u << 24); v += stride) {
    const uint8_t rgb[3] = {static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
                            static_cast<uint8_t>(v)};
    uint8_t want[3], got[3];
    rx::color::RGBtoHSI(want, rgb);
    rx::adjust::RgbToHsiBytes(tables, rgb, got);
    // Bytes must match exactly, with no tolerance, and the assertion ends the test at its first
    // mismatch instead of reporting millions.
    ASSERT_TRUE(got[0] == want[0] && got[1] == want[1] && got[2] == want[2])
        << "rgb " << int(rgb[0]) << "," << int(rgb[1]) << "," << int(rgb[2]) << ": hsi "
        << int(got[0]) << "," << int(got[1]) << "," << int(got[2]) << " instead of "
        << int(want[0]) << "," << int(want[1]) << "," << int(want[2]);
  }
}

// The counter also yields triples with a hue but no saturation, such as 100, 0, 50 from 0x640032.
// Mind the argument order: the double conversion takes its destination first, the table-driven one
// takes it last.
TEST(HsiBytes, HsiToRgbEqualsTheDoubleConversionForEveryTriple) {
  const auto& tables = HsiTables();
  const uint32_t stride = adjust_test::SweepStride();
  for (uint32_t v = 0; v < (1u << 24); v += stride) {
    const uint8_t hsi[3] = {static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
                            static_cast<uint8_t>(v)};
    uint8_t want[3], got[3];
    rx::color::HSItoRGB(want, hsi);
    rx::adjust::HsiToRgbBytes(tables, hsi, got);
    ASSERT_TRUE(got[0] == want[0] && got[1] == want[1] && got[2] == want[2])
        << "hsi " << int(hsi[0]) << "," << int(hsi[1]) << "," << int(hsi[2]) << ": rgb "
        << int(got[0]) << "," << int(got[1]) << "," << int(got[2]) << " instead of "
        << int(want[0]) << "," << int(want[1]) << "," << int(want[2]);
  }
}

}  // namespace
