// The parameter dialogs of the adjustments, with the scripted provider: what each
// entry receives, values it changes (used as they stand), and Cancel.
#include <gtest/gtest.h>

#include "../dialogs/window_host.h"
#include "adjust/cmyk_levels.h"
#include "failure_sweep.h"
#include "frame/thread_context.h"
#include "provider_host.h"

namespace {

using namespace adjust_test;
using rxtest::ProviderScript;

// One adjustment with its scripted dialog. run passes fixed arguments, expectReceived checks how
// they reach the dialog, and dialogWrites replaces them with different values, so the result shows
// which set was used.
struct DialogCase {
  std::string name;
  int entry;
  std::function<HGLOBAL(HGLOBAL, UINT uiMode)> run;
  // Checks what the entry received from the caller's arguments.
  std::function<void(const RxProviderValues&)> expectReceived;
  // Sets the values the dialog writes, and returns the step they amount to.
  std::function<adjust_ref::Step(RxProviderValues&)> dialogWrites;
};

std::vector<DialogCase> DialogCases() {
  using namespace adjust_ref;
  return {
      {"Desaturate", RX_ENTRY_DESATURATE,
       [](HGLOBAL h, UINT m) { return Desaturate(h, m, nullptr); }, [](const RxProviderValues&) {},
       [](RxProviderValues&) { return DesaturateStep(); }},
      {"GammaCorrection", RX_ENTRY_GAMMA,
       [](HGLOBAL h, UINT m) { return GammaCorrection(h, 10, 200, 377, m, nullptr); },
       [](const RxProviderValues& r) {
         EXPECT_EQ(r.gamma[0], 10u);
         EXPECT_EQ(r.gamma[1], 200u);
         EXPECT_EQ(r.gamma[2], 377u);
       },
       [](RxProviderValues& v) {
         // 700 and 3 lie outside 10..500: a dialog's values are not checked again.
         v.gamma[0] = 700, v.gamma[1] = 3, v.gamma[2] = 100;
         return GammaStep(700, 3, 100);
       }},
      {"ColorCMYKLevels", RX_ENTRY_CMYK_LEVELS,
       [](HGLOBAL h, UINT m) { return ColorCMYKLevels(h, 14, -30, 60, -100, m, nullptr); },
       [](const RxProviderValues& r) {
         // The dialog works on factors, not levels.
         EXPECT_EQ(r.cmyk[0], 14 / 100.0 + 1.0);
         // Doubles are compared exactly, so the form of each expression matters: a positive level
         // gives level / 100 + 1 (14 gives 1.14), a negative one (100 + level) / 100, so -30 gives
         // 0.7 and -100 gives 0.
         EXPECT_EQ(r.cmyk[1], 70 / 100.0);
         EXPECT_EQ(r.cmyk[2], 60 / 100.0 + 1.0);
         EXPECT_EQ(r.cmyk[3], 0.0);
       },
       [](RxProviderValues& v) {
         v.cmyk[0] = 2.0, v.cmyk[1] = 0.5, v.cmyk[2] = 1.25, v.cmyk[3] = 3.0;
         return CmykLevelsStep(2.0, 0.5, 1.25, 3.0);
       }},
      {"ColorHueSaturation", RX_ENTRY_HUE_SATURATION,
       [](HGLOBAL h, UINT m) { return ColorHueSaturation(h, 90, 40, -20, 300, 60, m, nullptr); },
       [](const RxProviderValues& r) {
         // k, lo and hi on the byte scale.
         EXPECT_EQ(r.hueSaturation[0], 63);
         EXPECT_EQ(r.hueSaturation[1], 40);
         EXPECT_EQ(r.hueSaturation[2], -20);
         // Degrees become bytes as degrees * 255 / 360, cut toward zero: 300 gives 212.5 and so
         // 212, 60 gives 42, and the shift of 90 gives 63. The low bound stays above the high one,
         // which marks a range through hue 0.
         EXPECT_EQ(r.hueSaturation[3], 212);
         EXPECT_EQ(r.hueSaturation[4], 42);
       },
       [](RxProviderValues& v) {
         const int values[5] = {-100, 300, 30, 21, 141};  // a delta beyond 255, unchecked
         std::copy(values, values + 5, v.hueSaturation);
         return HueSaturationStep(-100, 300, 30, 21, 141);
       }},
      {"ColorHueSaturation all hues", RX_ENTRY_HUE_SATURATION,
       [](HGLOBAL h, UINT m) { return ColorHueSaturation(h, -180, 0, 0, 0, 0, m, nullptr); },
       [](const RxProviderValues& r) {
         // -180 * 255 / 360 is -127.5, cut toward zero to -127 and not down to -128.
         EXPECT_EQ(r.hueSaturation[0], -127);
         // Start and end both 0 arrive as 0..255, the whole circle, and not as the single hue 0.
         EXPECT_EQ(r.hueSaturation[3], 0);
         EXPECT_EQ(r.hueSaturation[4], 255);
       },
       [](RxProviderValues& v) {
         const int values[5] = {50, -40, 10, 200, 30};  // a wrapping range
         std::copy(values, values + 5, v.hueSaturation);
         return HueSaturationStep(50, -40, 10, 200, 30);
       }},
      {"ReplaceColor", RX_ENTRY_REPLACE_COLOR,
       [](HGLOBAL h, UINT m) {
         return ReplaceColor(h, RastelloColor{90, 120, 160}, RastelloTolerance{50, 40, 30}, -90, 7,
                             -8, m, nullptr);
       },
       [](const RxProviderValues& r) {
         EXPECT_EQ(r.replace[0], -63);
         EXPECT_EQ(r.replace[1], 7);
         EXPECT_EQ(r.replace[2], -8);
         EXPECT_EQ(r.color.blue, 90);
         EXPECT_EQ(r.color.green, 120);
         EXPECT_EQ(r.color.red, 160);
         EXPECT_EQ(r.tolerance.red, 50);
         EXPECT_EQ(r.tolerance.green, 40);
         EXPECT_EQ(r.tolerance.blue, 30);
       },
       [](RxProviderValues& v) {
         v.replace[0] = 100, v.replace[1] = -50, v.replace[2] = 20;
         v.color = RastelloColor{40, 200, 100};
         v.tolerance = RastelloTolerance{60, 50, 40};
         // The dialog's colour lists blue, green, red while the reference takes red, green, blue,
         // so 40, 200, 100 turns into 100, 200, 40; the tolerance is red first in both.
         return ReplaceColorStep(Rgb{100, 200, 40}, Rgb{60, 50, 40}, 100, -50, 20);
       }},
  };
}

// The provider script is shared state, so it is reset on both sides of each test and no test
// inherits another's values. The progress class has to be registered before mode 3 opens a
// progress window.
class AdjustDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    rxtest::RegisterProgressClass();
    rxtest::ResetProviderScript();
  }
  void TearDown() override { rxtest::ResetProviderScript(); }
};

// Runs each case in the two modes that open the parameter dialog; mode 3 also opens one progress
// dialog. The caller's arguments must reach the entry, yet the pixels must follow what the dialog
// wrote.
TEST_F(AdjustDialogs, EntryReceivesTheValuesAndItsChangesAreUsed) {
  const rxtest::Image image = rxtest::LoadSample("coffee.png");
  for (const DialogCase& c : DialogCases()) {
    for (UINT mode : {2u, 3u}) {
      SCOPED_TRACE(c.name + " mode " + std::to_string(mode));
      BlockGuard in(rxtest::MakeDib(image));
      rxtest::ResetProviderScript();
      ProviderScript().writeValues[c.entry] = 1;
      // This call both fills the script and returns the matching reference step, so the expected
      // image is tied to what the dialog writes.
      const adjust_ref::Step step = c.dialogWrites(ProviderScript().values);
      rxtest::PresenterLog log;
      BlockGuard out(c.run(in.block, mode));
      ASSERT_NE(out.block, nullptr) << "status " << GetLastColorConvertError();
      EXPECT_EQ(GetLastColorConvertError(), 0u);
      EXPECT_EQ(ProviderScript().calls[c.entry], 1);
      EXPECT_EQ(ProviderScript().received[c.entry].dib, in.block);
      EXPECT_EQ(ProviderScript().receivedNull[c.entry], 0);
      c.expectReceived(ProviderScript().received[c.entry]);
      EXPECT_EQ(rxtest::ProvidersLoaded(), 0) << "the provider was not released";
      EXPECT_EQ(log.Count(RX_PROGRESS_CREATED), mode == 3 ? 1 : 0);
      BlockGuard want(rxtest::MakeDib(adjust_ref::ApplyByColumns(image, step)));
      EXPECT_EQ(rxtest::BlockBytes(out.block), rxtest::BlockBytes(want.block));
      EXPECT_EQ(rxtest::LockCountOf(in.block), 0u);
    }
  }
}

TEST_F(AdjustDialogs, ModesWithoutParameterDialogDoNotCallIt) {
  BlockGuard in(rxtest::MakeDib(rxtest::RandomImage(5, 5, 24, 4)));
  for (const DialogCase& c : DialogCases()) {
    // 0xFFFFFFFF has the bits of 2 and 3 set, so it would open the dialog if the mode were tested
    // bit by bit; the mode has to equal 2 or 3.
    for (UINT mode : {0u, 1u, 4u, 0xFFFFFFFFu}) {
      rxtest::ResetProviderScript();
      BlockGuard out(c.run(in.block, mode));
      EXPECT_NE(out.block, nullptr) << c.name << " mode " << mode;
      EXPECT_EQ(ProviderScript().calls[c.entry], 0) << c.name << " mode " << mode;
    }
  }
}

// Cancelling is not an error: the null result comes with status 0. In mode 3 the parameter dialog
// comes before the progress one, so after a cancel no progress window may have been created.
TEST_F(AdjustDialogs, CancelInTheDialogYieldsNullAndNoProgress) {
  BlockGuard in(rxtest::MakeDib(rxtest::RandomImage(9, 4, 24, 4)));
  for (const DialogCase& c : DialogCases()) {
    for (UINT mode : {2u, 3u}) {
      SCOPED_TRACE(c.name + " mode " + std::to_string(mode));
      rxtest::ResetProviderScript(0);
      rxtest::PresenterLog log;
      // Counted after the input block exists, so an equal count later shows that whatever the call
      // allocated was freed.
      const size_t live = RxLiveBlockCount();
      EXPECT_EQ(c.run(in.block, mode), nullptr);
      EXPECT_EQ(GetLastColorConvertError(), 0u);
      EXPECT_EQ(ProviderScript().calls[c.entry], 1);
      EXPECT_EQ(RxLiveBlockCount(), live);
      EXPECT_EQ(rxtest::LockCountOf(in.block), 0u);
      EXPECT_EQ(log.Count(RX_PROGRESS_CREATED), 0);
      EXPECT_EQ(rxtest::ProvidersLoaded(), 0);
    }
  }
}

// The image is checked before the dialog opens, so nobody is asked for values that could not be
// applied. The 8-bit and the null input share one count, which must still be 0 after both calls.
TEST_F(AdjustDialogs, RefusedImagesNeverReachTheDialog) {
  BlockGuard eightBit(rxtest::MakeDib(rxtest::RandomImage(4, 4, 8, 4)));
  for (const DialogCase& c : DialogCases()) {
    rxtest::ResetProviderScript();
    EXPECT_EQ(c.run(eightBit.block, 3), nullptr) << c.name;
    EXPECT_EQ(c.run(nullptr, 3), nullptr) << c.name;
    EXPECT_EQ(ProviderScript().calls[c.entry], 0) << c.name;
  }
}

// Every allocation and lock failure with both dialogs in play: the parameter
// dialog changes the values and progress is shown.
TEST_F(AdjustDialogs, FailureSitesWithBothDialogs) {
  BlockGuard source(rxtest::MakeDib(rxtest::RandomImage(12, 4, 24, 31)));
  for (const DialogCase& c : DialogCases()) {
    rxtest::ResetProviderScript();
    ProviderScript().writeValues[c.entry] = 1;
    c.dialogWrites(ProviderScript().values);
    SweepOperation(
        c.name + " mode 3", source.block, [&] { return c.run(source.block, 3); },
        [] { return GetLastColorConvertError(); },
        [](const FailureSite& site) -> int64_t {
          // Expected status for a failing site: 1 when an allocation fails, 0 for any other kind,
          // such as a lock.
          return site.kind == FailureKind::kAllocation ? 1 : 0;
        });
    EXPECT_EQ(rxtest::ProvidersLoaded(), 0);
  }
}

// ColorBrightnessContrast reports a refusal in lastFilterError, which GetLastColorConvertError()
// does not return; the test below checks both.
uint32_t FilterStatus() { return rx::CurrentThreadContext().lastFilterError; }

TEST_F(AdjustDialogs, BrightnessContrastDialog) {
  const rxtest::Image image = rxtest::RandomImage(11, 6, 24, 8);
  BlockGuard in(rxtest::MakeDib(image));
  auto expectTable = [&](HGLOBAL out, int brightness, int contrast) {
    const auto table = adjust_ref::BrightnessContrastTable(brightness, contrast);
    rxtest::Image expected = image;
    // An 11-pixel row has 33 pixel bytes and is padded to 36; the table applies to the 33 alone,
    // alike for blue, green and red.
    for (int y = 0; y < image.height; ++y)
      for (int i = 0; i < 33; ++i) expected.row(y)[i] = table[image.row(y)[i]];
    BlockGuard want(rxtest::MakeDib(expected));
    EXPECT_EQ(rxtest::BlockBytes(out), rxtest::BlockBytes(want.block));
  };

  // The dialog's values are used, and they are range-checked.
  struct Case {
    short written[2];
    bool refused;
  };
  // 100 and -100 are still accepted; 101 and -101 are refused for either value while the other is
  // 0.
  const Case cases[] = {{{-60, 45}, false}, {{100, -100}, false}, {{101, 0}, true},
                        {{-101, 0}, true},  {{0, 101}, true},     {{0, -101}, true}};
  for (const Case& c : cases) {
    rxtest::ResetProviderScript();
    ProviderScript().writeValues[RX_ENTRY_CONTRAST] = 1;
    ProviderScript().values.brightness = c.written[0];
    ProviderScript().values.contrast = c.written[1];
    rx::CurrentThreadContext().lastColorError = 0;
    // 12 and -34 are valid, so a refusal below can only come from what the dialog wrote; the final
    // 1 asks for the dialog.
    BlockGuard out(ColorBrightnessContrast(in.block, 12, -34, 1));
    EXPECT_EQ(ProviderScript().calls[RX_ENTRY_CONTRAST], 1);
    EXPECT_EQ(ProviderScript().received[RX_ENTRY_CONTRAST].brightness, 12);
    EXPECT_EQ(ProviderScript().received[RX_ENTRY_CONTRAST].contrast, -34);
    EXPECT_EQ(ProviderScript().received[RX_ENTRY_CONTRAST].dib, in.block);
    if (c.refused) {
      EXPECT_EQ(out.block, nullptr);
      // Refused values give null with filter status 8, while the cancelled dialog further down
      // gives null with 0.
      EXPECT_EQ(FilterStatus(), 8u);
    } else {
      ASSERT_NE(out.block, nullptr);
      EXPECT_EQ(FilterStatus(), 0u);
      expectTable(out.block, c.written[0], c.written[1]);
    }
    EXPECT_EQ(GetLastColorConvertError(), 0u);
  }

  // Cancel: null, status 0, nothing left behind.
  rxtest::ResetProviderScript(0);
  const size_t live = RxLiveBlockCount();
  EXPECT_EQ(ColorBrightnessContrast(in.block, 12, -34, 1), nullptr);
  EXPECT_EQ(FilterStatus(), 0u);
  EXPECT_EQ(RxLiveBlockCount(), live);
  EXPECT_EQ(rxtest::LockCountOf(in.block), 0u);

  // Without the flag the dialog is not asked.
  rxtest::ResetProviderScript();
  BlockGuard quiet(ColorBrightnessContrast(in.block, 12, -34, 0));
  ASSERT_NE(quiet.block, nullptr);
  EXPECT_EQ(ProviderScript().calls[RX_ENTRY_CONTRAST], 0);
  expectTable(quiet.block, 12, -34);
}

}  // namespace
