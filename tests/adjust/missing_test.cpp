// With no parameter dialog provider to be found, every adjustment asked for its
// dialog records 7 in the colour status word and does its work with the caller's
// values.
#include <gtest/gtest.h>

#include "adjust_calls.h"
#include "frame/thread_context.h"

namespace {

using namespace adjust_test;

TEST(AdjustDialogMissing, PerPixelAdjustmentsGoOnWithStatusSeven) {
  ASSERT_TRUE(RegisterProgressBar());
  const rxtest::Image image = rxtest::RandomImage(13, 7, 24, 21);
  BlockGuard in(rxtest::MakeDib(image));
  for (const PixelCase& c : PixelCases()) {
    BlockGuard want(rxtest::MakeDib(adjust_ref::ApplyByColumns(image, c.step)));
    for (UINT mode : {2u, 3u}) {
      BlockGuard out(c.run(in.block, mode, nullptr));
      ASSERT_NE(out.block, nullptr) << c.name << " mode " << mode;
      EXPECT_EQ(GetLastColorConvertError(), 7u) << c.name << " mode " << mode;
      EXPECT_EQ(rxtest::BlockBytes(out.block), rxtest::BlockBytes(want.block)) << c.name;
      EXPECT_EQ(rxtest::LockCountOf(in.block), 0u);
    }
    // The next call without a dialog clears it.
    BlockGuard quiet(c.run(in.block, 0, nullptr));
    EXPECT_EQ(GetLastColorConvertError(), 0u) << c.name;
  }
}

TEST(AdjustDialogMissing, BrightnessContrastSucceedsWithColourStatusSeven) {
  const rxtest::Image image = rxtest::RandomImage(5, 5, 8, 22);
  BlockGuard in(rxtest::MakeDib(image));
  rx::CurrentThreadContext().lastColorError = 0;
  BlockGuard out(ColorBrightnessContrast(in.block, 40, 10, 1));
  ASSERT_NE(out.block, nullptr);
  EXPECT_EQ(rx::CurrentThreadContext().lastFilterError, 0u);
  EXPECT_EQ(GetLastColorConvertError(), 7u);
  BlockGuard quiet(ColorBrightnessContrast(in.block, 40, 10, 0));
  EXPECT_EQ(rxtest::BlockBytes(out.block), rxtest::BlockBytes(quiet.block));
  EXPECT_EQ(GetLastColorConvertError(), 7u) << "brightness/contrast does not clear the colour word";
}

}  // namespace
