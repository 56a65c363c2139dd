// Every adjustment on the sample photographs and on small random images, byte for
// byte against the restatement of its per-pixel step, walked column by column;
// with and without the progress dialog (which changes the order of the work).
#include <gtest/gtest.h>

#include "adjust_calls.h"

namespace {

using namespace adjust_test;

// Runs `c` on `source` and checks the whole result block against the block of
// the restated result, and that the source block is untouched and unlocked.
void ExpectMatchesRestatement(const PixelCase& c, const rxtest::Image& source, UINT uiMode,
                              const std::string& label) {
  BlockGuard in(rxtest::MakeDib(source));
  const std::vector<uint8_t> before = rxtest::BlockBytes(in.block);
  BlockGuard out(c.run(in.block, uiMode, nullptr));
  ASSERT_NE(out.block, nullptr) << label << ": status " << GetLastColorConvertError();
  EXPECT_EQ(GetLastColorConvertError(), 0u) << label;
  BlockGuard expected(rxtest::MakeDib(adjust_ref::ApplyByColumns(source, c.step)));
  const std::vector<uint8_t> got = rxtest::BlockBytes(out.block);
  const std::vector<uint8_t> want = rxtest::BlockBytes(expected.block);
  ASSERT_EQ(got.size(), want.size()) << label;
  for (size_t i = 0; i < got.size(); ++i) {
    ASSERT_EQ(got[i], want[i]) << label << ": first difference at byte " << i;
  }
  EXPECT_EQ(rxtest::BlockBytes(in.block), before) << label << ": source changed";
  EXPECT_EQ(rxtest::LockCountOf(in.block), 0u) << label;
  EXPECT_EQ(rxtest::LockCountOf(out.block), 0u) << label;
}

TEST(AdjustPhotographs, EveryAdjustmentMatchesItsRestatement) {
  ASSERT_TRUE(RegisterProgressBar());
  for (const std::string& name : rxtest::SampleNames()) {
    const rxtest::Image photo = rxtest::LoadSample(name);
    for (const PixelCase& c : PixelCases()) {
      ExpectMatchesRestatement(c, photo, 0, c.name + " on " + name);
    }
  }
}

TEST(AdjustPhotographs, ProgressBandsGiveTheSameResult) {
  ASSERT_TRUE(RegisterProgressBar());
  const rxtest::Image photo = rxtest::LoadSample("chelsea.png");
  for (const PixelCase& c : PixelCases()) {
    ExpectMatchesRestatement(c, photo, 1, c.name + " with progress");
  }
}

TEST(AdjustPhotographs, BrightnessContrastMatchesItsTable) {
  const std::pair<short, short> settings[] = {{-33, 37}, {50, 0}, {0, 100}, {-100, -50}};
  for (const std::string& name : rxtest::SampleNames()) {
    const rxtest::Image photo = rxtest::LoadSample(name);
    BlockGuard in(rxtest::MakeDib(photo));
    for (auto [brightness, contrast] : settings) {
      BlockGuard out(ColorBrightnessContrast(in.block, brightness, contrast, 0));
      ASSERT_NE(out.block, nullptr);
      const auto table = adjust_ref::BrightnessContrastTable(brightness, contrast);
      rxtest::Image expected = photo;
      for (int y = 0; y < photo.height; ++y)
        for (int i = 0; i < 3 * photo.width; ++i) expected.row(y)[i] = table[photo.row(y)[i]];
      BlockGuard want(rxtest::MakeDib(expected));
      ASSERT_EQ(rxtest::BlockBytes(out.block), rxtest::BlockBytes(want.block))
          << name << " brightness " << brightness << " contrast " << contrast;
    }
  }
}

// Small widths are where band and row edges break.
TEST(AdjustSmallImages, EveryWidthAndModeMatchesTheRestatement) {
  ASSERT_TRUE(RegisterProgressBar());
  const int widths[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 31, 32, 33};
  uint32_t seed = 1;
  for (int width : widths) {
    for (int height : {1, 3, 8}) {
      const rxtest::Image image = rxtest::RandomImage(width, height, 24, seed++);
      for (const PixelCase& c : PixelCases()) {
        for (UINT mode : {0u, 1u}) {
          ExpectMatchesRestatement(c, image, mode,
                                   c.name + " " + std::to_string(width) + "x" +
                                       std::to_string(height) + " mode " + std::to_string(mode));
        }
      }
    }
  }
}

}  // namespace
