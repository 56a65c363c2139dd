// The parameter dialog of a convolution, with the scripted provider: what
// "ColorConvUIW" receives, that its answer only decides whether the filter runs,
// and what a declined dialog leaves in the status.
#include <gtest/gtest.h>

#include <string>

#include "../dialogs/window_host.h"
#include "convolution_calls.h"
#include "frame/thread_context.h"
#include "provider_host.h"
#include "reference.h"

namespace filter_test {
namespace {

using rxtest::ProviderScript;

class FilterDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    rxtest::RegisterProgressClass();
    rxtest::ResetProviderScript();
  }
  void TearDown() override { rxtest::ResetProviderScript(); }
};

TEST_F(FilterDialog, EntryReceivesTheRequestAsGiven) {
  const rxtest::Image image = rxtest::RandomImage(6, 5, 24, 50);
  HGLOBAL source = rxtest::MakeDib(image);
  std::vector<short> list = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0};
  const std::u16string name = u"kernel \u00e9.krn";
  UINT status = 77;
  HGLOBAL result = ColorConvolutionW(source, 1, 1, 1, 3, reinterpret_cast<const WCHAR*>(name.c_str()),
                                     list.data(), &status, 2, nullptr);
  ASSERT_NE(result, nullptr);
  const RxProviderValues& got = ProviderScript().received[RX_ENTRY_CONVOLUTION];
  EXPECT_EQ(ProviderScript().calls[RX_ENTRY_CONVOLUTION], 1);
  EXPECT_EQ(got.dib, source);
  EXPECT_EQ(got.createNew, 1u);
  EXPECT_EQ(got.greyMode, 1u);
  EXPECT_EQ(got.filterKind, 1);
  EXPECT_EQ(got.kernelSize, 3);
  EXPECT_EQ(static_cast<const void*>(got.kernelFile), static_cast<const void*>(name.c_str()));
  EXPECT_EQ(std::vector<short>(got.kernel, got.kernel + 10), list);
  EXPECT_EQ(got.status, 0u) << "the status was cleared before the dialog";
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(rxtest::ProvidersLoaded(), 0) << "the provider is released";
  EXPECT_EQ(rxtest::LockCountOf(source), 0u);
  GlobalFree(result);
  GlobalFree(source);
}

// The kernel is loaded and the divisor chosen before the dialog: a kernel the
// dialog writes into the caller's list does not change the filter.
TEST_F(FilterDialog, ValuesTheDialogWritesAreNotUsed) {
  const rxtest::Image image = rxtest::RandomImage(8, 7, 24, 51);
  std::vector<short> list = {0, -1, 0, -1, 5, -1, 0, -1, 0, 1};
  const std::vector<short> given = list;
  RxProviderScript& script = ProviderScript();
  script.writeValues[RX_ENTRY_CONVOLUTION] = 1;
  for (int i = 0; i < 10; ++i) script.values.kernel[i] = static_cast<short>(i == 4 ? 9 : 0);
  for (UINT mode : {2u, 3u}) {
    SCOPED_TRACE(testing::Message() << "uiMode " << mode);
    list = given;
    HGLOBAL source = rxtest::MakeDib(image);
    UINT status = 99;
    HGLOBAL result = ColorConvolutionW(source, 1, 0, 1, 3, nullptr, list.data(), &status, mode, nullptr);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(list[4], 9) << "the dialog wrote the caller's list";
    EXPECT_EQ(filter_ref::FirstDifference(
                  ExpectedNewBlock(image, filter_ref::FromList(AsInts(given), 3, 1), 0),
                  rxtest::ReadDib(result)),
              "");
    GlobalFree(result);
    GlobalFree(source);
  }
}

// A declined dialog: null, every block freed, the source as it was, and in the
// status whatever the entry stored there (else the 0 stored at entry).
TEST_F(FilterDialog, DeclinedDialogStopsWithTheEntrysStatus) {
  const rxtest::Image image = rxtest::RandomImage(5, 4, 24, 52);
  for (UINT mode : {2u, 3u}) {
    for (UINT createNew : {0u, 1u}) {
      for (int writes : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "uiMode " << mode << ", createNew " << createNew
                                        << (writes ? ", entry writes 42" : ""));
        rxtest::ResetProviderScript(0);
        ProviderScript().writeValues[RX_ENTRY_CONVOLUTION] = writes;
        ProviderScript().values.status = 42;
        rxtest::PresenterLog log;
        Request r;
        r.kind = 5;
        r.uiMode = mode;
        r.createNew = createNew;
        const Filtered out = RunFilter(image, r);
        EXPECT_FALSE(out.returned);
        EXPECT_EQ(out.status, writes ? 42u : 0u);
        EXPECT_EQ(ProviderScript().calls[RX_ENTRY_CONVOLUTION], 1);
        EXPECT_EQ(log.Count(RX_PROGRESS_CREATED), 0) << "no progress after a declined dialog";
        HGLOBAL expected = rxtest::MakeDib(image);
        EXPECT_EQ(out.sourceAfter, rxtest::BlockBytes(expected));
        GlobalFree(expected);
        EXPECT_EQ(rxtest::ProvidersLoaded(), 0);
      }
    }
  }
}

// Refused requests never reach the dialog; silent and progress-only runs never
// call it; mode 3 calls it and then shows progress.
TEST_F(FilterDialog, OnlyModesTwoAndThreeAskAndOnlyValidRequests) {
  const rxtest::Image image = rxtest::RandomImage(5, 9, 24, 53);
  struct Case {
    UINT mode;
    WORD kind;
    int calls;
    int bars;
  } cases[] = {{0, 3, 0, 0}, {1, 3, 0, 1}, {2, 3, 1, 0}, {3, 3, 1, 1},
               {4, 3, 0, 0}, {2, 0, 0, 0}, {3, 7, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "uiMode " << c.mode << ", kind " << c.kind);
    rxtest::ResetProviderScript();
    rxtest::PresenterLog log;
    Request r;
    r.kind = c.kind;
    r.uiMode = c.mode;
    const Filtered out = RunFilter(image, r);
    EXPECT_EQ(out.returned, c.kind == 3);
    EXPECT_EQ(ProviderScript().calls[RX_ENTRY_CONVOLUTION], c.calls);
    EXPECT_EQ(log.Count(RX_PROGRESS_CREATED), c.bars);
  }
}

}  // namespace
}  // namespace filter_test
