// The dialogs as a caller of librastellox.so meets them: the window model and
// the provider hooks exported for hosts, a parameter dialog whose values the
// operation uses, and the progress dialog's Cancel, all through the exports.
#include <gtest/gtest.h>

#include <memory>

#include "provider_host.h"
#include "test_dib.h"
#include "window_host.h"

namespace {

// Runs colour operations with their parameter and progress dialogs through the exported calls and
// compares what the caller is left with: the result, the status, the live block count and the
// owner window's state. Each test starts from a reset provider script, and a test changes the
// script or installs a presenter before it calls the operation, since both act while the call is
// running. Results are held in owning handles that release them with GlobalFree, so a failed
// assertion does not leak them.
struct BlockDeleter {
  void operator()(void* block) const { GlobalFree(block); }
};
using Block = std::unique_ptr<void, BlockDeleter>;

class LibraryDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    rxtest::RegisterProgressClass();
    rxtest::DrainQueue();
    rxtest::ResetProviderScript();
    source.reset(rxtest::MakeDib(rxtest::RandomImage(23, 4, 24, 11)));
    // Counted after the source exists, so an equal count later means the operation left no block
    // of its own.
    liveBlocks = RxLiveBlockCount();
  }
  // One test unregisters the progress class and another installs a presenter whose context lives
  // on its stack, so both are put back here even when an assertion ends the test early.
  void TearDown() override {
    EXPECT_EQ(rxtest::ProvidersLoaded(), 0);
    EXPECT_FALSE(rxtest::ProviderStillMapped());
    rxtest::RegisterProgressClass();
    RxSetProgressPresenter(nullptr, nullptr);
  }
  Block source;
  size_t liveBlocks = 0;
};

TEST_F(LibraryDialogs, GammaUsesTheValuesTheDialogLeft) {
  RxProviderScript& script = rxtest::ProviderScript();
  script.writeValues[RX_ENTRY_GAMMA] = 1;
  script.values.gamma[0] = 250;
  script.values.gamma[1] = 10;
  script.values.gamma[2] = 300;

  // The dialog is handed 100, 120, 140 and the script overwrites them with 250, 10, 300; a silent
  // run given those values must match byte for byte.
  Block viaDialog(GammaCorrection(source.get(), 100, 120, 140, 2, nullptr));
  ASSERT_NE(viaDialog, nullptr);
  EXPECT_EQ(GetLastColorConvertError(), 0u);
  EXPECT_EQ(script.calls[RX_ENTRY_GAMMA], 1);
  EXPECT_EQ(script.received[RX_ENTRY_GAMMA].dib, source.get());
  EXPECT_EQ(script.received[RX_ENTRY_GAMMA].gamma[0], 100u);
  EXPECT_EQ(script.received[RX_ENTRY_GAMMA].gamma[1], 120u);
  EXPECT_EQ(script.received[RX_ENTRY_GAMMA].gamma[2], 140u);

  Block silent(GammaCorrection(source.get(), 250, 10, 300, 0, nullptr));
  ASSERT_NE(silent, nullptr);
  EXPECT_EQ(rxtest::BlockBytes(viaDialog.get()), rxtest::BlockBytes(silent.get()));
}

TEST_F(LibraryDialogs, DeclinedDialogReturnsNullAndLeavesNothing) {
  rxtest::ResetProviderScript(0);
  EXPECT_EQ(Desaturate(source.get(), 2, nullptr), nullptr);
  EXPECT_EQ(GetLastColorConvertError(), 0u);
  EXPECT_EQ(rxtest::ProviderScript().calls[RX_ENTRY_DESATURATE], 1);
  EXPECT_EQ(RxLiveBlockCount(), liveBlocks);
  EXPECT_EQ(rxtest::LockCountOf(source.get()), 0u);
}

TEST_F(LibraryDialogs, CancelFromThePresenterStopsTheOperation) {
  // A terminal host's way: watch the bar, post Cancel to its dialog.
  struct Host {
    HWND owner;
    bool ownerDisabledWhileShown = true;
    int lastPos = 0;
    static void Present(void* context, const RxProgressInfo* info) {
      auto* host = static_cast<Host*>(context);
      if (info->event != RX_PROGRESS_UPDATED || !info->visible) return;
      // The &= latches: a single update seen with the owner enabled leaves the flag false.
      host->ownerDisabledWhileShown &= !IsWindowEnabled(host->owner);
      host->lastPos = info->pos;
      if (info->pos == 2) PostMessageW(info->dialog, WM_COMMAND, IDCANCEL, 0);
    }
  };
  rxtest::RecordingWindow owner;
  Host host{owner.get()};
  RxSetProgressPresenter(&Host::Present, &host);
  EXPECT_EQ(GammaCorrection(source.get(), 150, 150, 150, 3, owner.get()), nullptr);
  EXPECT_EQ(GetLastColorConvertError(), 0u);
  EXPECT_EQ(host.lastPos, 2);  // no tick after the one that pumped the Cancel
  EXPECT_TRUE(host.ownerDisabledWhileShown);
  EXPECT_TRUE(IsWindowEnabled(owner.get()));
  EXPECT_EQ(RxLiveBlockCount(), liveBlocks);
  EXPECT_EQ(rxtest::ProviderScript().calls[RX_ENTRY_GAMMA], 1);  // uiMode 3: the dialog first
}

TEST_F(LibraryDialogs, UnregisteredProgressClassFailsTheOperationQuietly) {
  ASSERT_TRUE(RxUnregisterProgressClass());
  rxtest::RecordingWindow owner;
  EXPECT_EQ(Desaturate(source.get(), 1, owner.get()), nullptr);
  // The null result comes with status 0, the same pair a declined or cancelled dialog gives.
  EXPECT_EQ(GetLastColorConvertError(), 0u);
  EXPECT_TRUE(IsWindowEnabled(owner.get()));
  EXPECT_EQ(RxLiveBlockCount(), liveBlocks);
}

}  // namespace
