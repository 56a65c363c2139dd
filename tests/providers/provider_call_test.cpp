// Calling the parameter dialog provider that sits beside the program: the values
// each entry is given, the values it leaves, its answer, and the provider file
// being released after every call.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "entry_calls.h"
#include "frame/parameter_dialog.h"
#include "frame/parameter_dialog_path.h"
#include "provider_host.h"
#include "rastellox/panel_entries.h"

namespace {

using rx::DialogOutcome;
using rxtest::CallerValues;
using rxtest::DialogValues;
using rxtest::EntryFields;
using rxtest::ProviderScript;

TEST(SiblingPath, ReplacesTheFileNameAfterTheLastSeparator) {
  // The 9 is the separator and an eight-unit name, the 1 the terminator. Were the limit 260, this
  // would be 250 units: 250 + 1 + 8 + 1 fills the buffer exactly, and a nine-unit name would need
  // 261.
  const std::u16string atLimit(rx::kMaxPathUnits - 1 - 9, u'd');  // "/" + 8 + terminator fit
  struct Case {
    std::u16string module;
    std::u16string name;
    bool fits;
    std::u16string expected;
  };
  // Either slash counts as a separator and the later of the two wins, as the mixed paths show. The
  // directory part is kept as it was written, separator included.
  const Case cases[] = {
      {u"/opt/app/lib/librastellox.so", u"libPanelkitx.so", true, u"/opt/app/lib/libPanelkitx.so"},
      {u"C:\\Program Files\\App\\Rastellox.dll", u"Panelkitx.dll", true,
       u"C:\\Program Files\\App\\Panelkitx.dll"},
      {u"C:\\mixed/dir\\Rastellox.dll", u"Panelkitx.dll", true, u"C:\\mixed/dir\\Panelkitx.dll"},
      {u"C:\\mixed\\dir/Rastellox.dll", u"Panelkitx.dll", true, u"C:\\mixed\\dir/Panelkitx.dll"},
      {u"/librastellox.so", u"libPanelkitx.so", true, u"/libPanelkitx.so"},
      {u"/dir/", u"x", true, u"/dir/x"},
      {u"Rastellox.dll", u"Panelkitx.dll", false, u""},  // no separator
      {u"", u"Panelkitx.dll", false, u""},
      {atLimit + u"/librastellox.so", u"12345678", true, atLimit + u"/12345678"},
      {atLimit + u"/librastellox.so", u"123456789", false, u""},  // one unit too many
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.module.begin(), c.module.end()));
    char16_t out[rx::kMaxPathUnits];
    // When the call refuses, the contents of out are not looked at.
    ASSERT_EQ(rx::SiblingPath(c.module, c.name, out), c.fits);
    if (c.fits) {
      EXPECT_EQ(std::u16string(out), c.expected);
      EXPECT_LE(c.expected.size() + 1, rx::kMaxPathUnits);
    }
  }
}

// Each test starts and ends with no provider loaded, so one that is left behind is reported by the
// test that left it.
class ProviderCall : public ::testing::Test {
 protected:
  void SetUp() override {
    rxtest::ResetProviderScript();
    ASSERT_EQ(rxtest::ProvidersLoaded(), 0);
  }
  // Runs even after a fatal assertion in the test body, so the release is also checked on that
  // path.
  void TearDown() override {
    EXPECT_EQ(rxtest::ProvidersLoaded(), 0);
    EXPECT_FALSE(rxtest::ProviderStillMapped());
  }
};

TEST_F(ProviderCall, EachEntryGetsTheCallersValuesAndItsAnswerDecides) {
  rx::ThreadContext& ctx = rx::CurrentThreadContext();
  struct Answer {
    int result;
    bool writes;
    DialogOutcome outcome;
  };
  // The answer and the writing vary independently. The last row matters most: a dialog that writes
  // and then cancels still leaves its values with the caller, as nothing is rolled back.
  const Answer answers[] = {{1, true, DialogOutcome::kConfirmed},
                            {1, false, DialogOutcome::kConfirmed},
                            {-5, true, DialogOutcome::kConfirmed},  // any non-zero goes on
                            {0, false, DialogOutcome::kCancelled},
                            {0, true, DialogOutcome::kCancelled}};
  for (const rxtest::EntryCall& e : rxtest::EntryCalls()) {
    for (const Answer& a : answers) {
      SCOPED_TRACE(testing::Message() << e.name << " returning " << a.result
                                      << (a.writes ? ", writing" : ""));
      // Reset for every round, since the checks below expect exactly one call to have been
      // counted.
      rxtest::ResetProviderScript(a.result);
      ProviderScript().writeValues[e.entry] = a.writes ? 1 : 0;
      ProviderScript().values = DialogValues();
      const int loadsBefore = rxtest::ProviderLoads();
      // The value differs from the 7 that an unavailable entry stores, so a wrongly taken failure
      // path would show.
      ctx.lastColorError = 55;  // a found entry leaves the status word alone

      // Made afresh each round because a writing dialog changes it.
      RxProviderValues caller = CallerValues();
      EXPECT_EQ(e.call(ctx, caller), a.outcome);

      EXPECT_EQ(ProviderScript().calls[e.entry], 1);
      EXPECT_EQ(ProviderScript().receivedNull[e.entry], 0);
      // Compared with a new CallerValues(), not with caller, which the dialog may have overwritten
      // by now.
      EXPECT_EQ(EntryFields(e.entry, ProviderScript().received[e.entry]),
                EntryFields(e.entry, CallerValues()));
      // What the dialog left is what the operation goes on with.
      EXPECT_EQ(EntryFields(e.entry, caller),
                EntryFields(e.entry, a.writes ? DialogValues() : CallerValues()));
      EXPECT_EQ(ctx.lastColorError, 55u);
      // The provider file is loaded once for each call and not kept for the next one, so the count
      // rises by one while the number held returns to 0.
      EXPECT_EQ(rxtest::ProviderLoads(), loadsBefore + 1);
      EXPECT_EQ(rxtest::ProvidersLoaded(), 0);
      EXPECT_FALSE(rxtest::ProviderStillMapped());
    }
  }
}

TEST_F(ProviderCall, ConvolutionEntrySeesTheKernelFileAndNullKernel) {
  rx::ThreadContext& ctx = rx::CurrentThreadContext();
  ProviderScript().writeValues[RX_ENTRY_CONVOLUTION] = 1;
  ProviderScript().values = DialogValues();
  constexpr WCHAR kFile[] = u"blur.krn";
  using rx::CallParameterDialog;
  UINT status = 0;
  // After the null handle come createNew 0, greyMode 1, filterKind 2 and kernelSize 5. The kernel
  // is null although the script asks for values to be written, so the status has to arrive without
  // it.
  EXPECT_EQ(CallParameterDialog<ColorConvUIWFn>(ctx, "ColorConvUIW", nullptr, 0u, 1u, WORD{2},
                                                WORD{5}, kFile, nullptr, &status),
            DialogOutcome::kConfirmed);
  const RxProviderValues& got = ProviderScript().received[RX_ENTRY_CONVOLUTION];
  // Compares addresses: the caller's own pointer reaches the entry, not a copy of the text.
  EXPECT_EQ(got.kernelFile, kFile);
  EXPECT_EQ(got.kernelSize, 5);
  EXPECT_EQ(got.filterKind, 2);
  EXPECT_EQ(got.greyMode, 1u);
  EXPECT_EQ(status, 13u);  // the entry stored a status
}

TEST_F(ProviderCall, ProviderIsHeldOnlyWhileTheLookupLives) {
  {
    // The inner braces end the object's life, and its destructor releases the file before the
    // count is checked again.
    rx::ParameterDialogProvider provider("GammaCorrectionUI");
    EXPECT_NE(provider.entry(), nullptr);
    EXPECT_EQ(rxtest::ProvidersLoaded(), 1);
    EXPECT_TRUE(rxtest::ProviderStillMapped());
  }
  EXPECT_EQ(rxtest::ProvidersLoaded(), 0);
  {
    // A failed lookup does not release the file early; that too waits for the destructor.
    rx::ParameterDialogProvider missing("NoSuchEntryUI");
    EXPECT_EQ(missing.entry(), nullptr);
    EXPECT_EQ(rxtest::ProvidersLoaded(), 1);  // found the file, not the entry
  }
  EXPECT_EQ(rxtest::ProvidersLoaded(), 0);
  rx::ThreadContext& ctx = rx::CurrentThreadContext();
  // Cleared first, so that the 7 read below must come from this call.
  ctx.lastColorError = 0;
  EXPECT_EQ(rx::CallParameterDialog<DesaturateUIFn>(ctx, "desaturateui", nullptr),
            DialogOutcome::kUnavailable);  // names are matched exactly
  EXPECT_EQ(ctx.lastColorError, 7u);
}

TEST_F(ProviderCall, ManyThreadsCallAtOnce) {
  constexpr int kThreads = 8;
  constexpr int kCalls = 40;
  // The -1 marks a thread that never stored its result, which then fails the check for 0. Each
  // thread writes only its own element and the vector is never resized, so no lock is needed.
  std::vector<int> mismatches(kThreads, -1);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop goes on changing it; the rest is captured by
    // reference and outlives the threads, which are joined below.
    threads.emplace_back([&, t] {
      rx::ThreadContext& ctx = rx::CurrentThreadContext();
      // The reset in SetUp ran on the main thread and does not reach this thread's script.
      rxtest::ResetProviderScript(1);
      RxProviderScript& script = ProviderScript();  // this thread's own
      script.writeValues[RX_ENTRY_CONTRAST] = 1;
      int wrong = 0;
      for (int i = 0; i < kCalls; ++i) {
        // The value is unique to the thread and the call because kCalls is below 100: thread 3 on
        // call 5 writes 305. The largest, 739, fits a short.
        script.values.brightness = static_cast<short>(t * 100 + i);
        script.values.contrast = static_cast<short>(-t);
        short brightness = static_cast<short>(i);
        short contrast = static_cast<short>(t);
        const DialogOutcome outcome = rx::CallParameterDialog<CONTRASTUIFn>(
            ctx, "CONTRASTUI", nullptr, &brightness, &contrast);
        // Checks both directions: the brightness the entry received must be this call's i, and the
        // values that came back must be the ones this thread scripted. A mix-up between threads
        // would upset one or the other.
        if (outcome != DialogOutcome::kConfirmed || brightness != t * 100 + i || contrast != -t ||
            script.received[RX_ENTRY_CONTRAST].brightness != i) {
          ++wrong;
        }
      }
      // A call that landed in another thread's script would leave this count short.
      if (script.calls[RX_ENTRY_CONTRAST] != kCalls) ++wrong;
      mismatches[t] = wrong;
    });
  }
  // All threads are joined before any result is read, which also makes their writes visible here.
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

}  // namespace
