// The progress dialog of the per-pixel adjustments: its total and its ticks per
// five columns, the owner disabled while it is open, Cancel from the dialog, and
// a dialog that cannot be created; on the plain path and on the fast rows, which
// must tick and see Cancel exactly as the column walk does.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "../dialogs/window_host.h"
#include "adjust_calls.h"
#include "frame/thread_context.h"
#include "tests/support/level_scope.h"

namespace {

using namespace adjust_test;
using rx::simd::Level;

class AdjustProgress : public ::testing::TestWithParam<Level> {
 protected:
  void SetUp() override {
    path_.emplace(GetParam());
    rxtest::RegisterProgressClass();
    rxtest::DrainQueue();
    RxClearCancelRequest();
  }
  void TearDown() override {
    rxtest::RegisterProgressClass();
    RxClearCancelRequest();
    rxtest::DrainQueue();
    path_.reset();
  }

 private:
  std::optional<rxtest::LevelScope> path_;
};

struct BarSummary {
  int created = 0, destroyed = 0;
  int high = -1;    // the range the bar was given
  int lastPos = 0;  // the ticks it saw
};

BarSummary Summarise(const rxtest::PresenterLog& log) {
  BarSummary s;
  for (const auto& e : log.events()) {
    if (e.info.event == RX_PROGRESS_CREATED) ++s.created;
    if (e.info.event == RX_PROGRESS_DESTROYED) ++s.destroyed;
    if (e.info.event == RX_PROGRESS_UPDATED) {
      s.high = e.info.high;
      s.lastPos = std::max(s.lastPos, e.info.pos);
    }
  }
  return s;
}

TEST_P(AdjustProgress, TotalsAndOneTickPerFiveColumns) {
  for (const PixelCase& c : PixelCases()) {
    const bool gamma = c.name.rfind("Gamma", 0) == 0;
    for (int width : {0, 1, 4, 5, 6, 7, 10, 11, 23}) {
      SCOPED_TRACE(c.name + " width " + std::to_string(width));
      BlockGuard in(rxtest::MakeDib(rxtest::RandomImage(width, 3, 24, 7)));
      rxtest::PresenterLog log;
      BlockGuard out(c.run(in.block, 1, nullptr));
      ASSERT_NE(out.block, nullptr);
      const BarSummary bar = Summarise(log);
      EXPECT_EQ(bar.created, 1);
      EXPECT_EQ(bar.destroyed, 1);
      // Total w + 1 (gamma: w rounded up to a multiple of 5), step 5.
      const int total = gamma ? (width + 4) / 5 * 5 : width + 1;
      EXPECT_EQ(bar.high, total / 5 + 1);
      EXPECT_EQ(bar.lastPos, (width + 4) / 5);  // columns 0, 5, 10, ...
    }
  }
}

TEST_P(AdjustProgress, SevenPixelGammaOpensWithTotalTen) {
  BlockGuard in(rxtest::MakeDib(rxtest::RandomImage(7, 2, 24, 7)));
  bool checked = false;
  struct Probe {
    bool* checked;
    static void Present(void* context, const RxProgressInfo* info) {
      auto* self = static_cast<Probe*>(context);
      if (info->event != RX_PROGRESS_CREATED || *self->checked) return;
      const rx::ThreadContext& ctx = rx::CurrentThreadContext();
      EXPECT_EQ(ctx.progressTotal, 10);
      EXPECT_EQ(ctx.progressStep, 5);
      *self->checked = true;
    }
  } probe{&checked};
  RxSetProgressPresenter(&Probe::Present, &probe);
  BlockGuard out(GammaCorrection(in.block, 50, 100, 150, 1, nullptr));
  RxSetProgressPresenter(nullptr, nullptr);
  EXPECT_NE(out.block, nullptr);
  EXPECT_TRUE(checked);
}

// The presenter sees the owner while the bar moves, and presses Cancel once the
// bar has reached `cancelAtPos` (0: never).
struct OwnerProbe {
  HWND owner = nullptr;
  int cancelAtPos = 0;
  int updates = 0;
  int enabledDuringUpdates = 0;
  bool cancelPosted = false;
  static void Present(void* context, const RxProgressInfo* info) {
    auto* self = static_cast<OwnerProbe*>(context);
    // The bar gets its range before the dialog is shown and the owner disabled.
    if (info->event != RX_PROGRESS_UPDATED || !info->visible) return;
    ++self->updates;
    if (IsWindowEnabled(self->owner)) ++self->enabledDuringUpdates;
    if (self->cancelAtPos > 0 && info->pos >= self->cancelAtPos && !self->cancelPosted) {
      PostMessageW(info->dialog, WM_COMMAND, IDCANCEL, 0);
      self->cancelPosted = true;
    }
  }
};

TEST_P(AdjustProgress, OwnerIsDisabledWhileWorkingAndCancelYieldsNull) {
  for (const PixelCase& c : PixelCases()) {
    BlockGuard in(rxtest::MakeDib(rxtest::RandomImage(40, 6, 24, 3)));
    for (int cancelAt : {0, 2}) {
      SCOPED_TRACE(c.name + (cancelAt ? " cancelled" : " completed"));
      rxtest::RecordingWindow owner;
      OwnerProbe probe;
      probe.owner = owner.get();
      probe.cancelAtPos = cancelAt;
      RxSetProgressPresenter(&OwnerProbe::Present, &probe);
      const size_t live = RxLiveBlockCount();
      HGLOBAL out = c.run(in.block, 1, owner.get());
      RxSetProgressPresenter(nullptr, nullptr);
      EXPECT_GT(probe.updates, 2);
      EXPECT_EQ(probe.enabledDuringUpdates, 0) << "owner enabled while the dialog was open";
      EXPECT_TRUE(IsWindowEnabled(owner.get()));
      EXPECT_EQ(rxtest::LockCountOf(in.block), 0u);
      EXPECT_EQ(GetLastColorConvertError(), 0u);
      EXPECT_EQ(rx::CurrentThreadContext().progressWindow, nullptr);
      if (cancelAt) {
        EXPECT_TRUE(probe.cancelPosted);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(RxLiveBlockCount(), live);
        // Cancelled at the tick of column 10: the bar never got further.
        EXPECT_LE(probe.updates, 6);
      } else {
        EXPECT_NE(out, nullptr);
        EXPECT_EQ(RxLiveBlockCount(), live + 1);
        GlobalFree(out);
      }
    }
  }
}

TEST_P(AdjustProgress, CancelRequestedBeforeTheFirstTick) {
  BlockGuard in(rxtest::MakeDib(rxtest::RandomImage(3, 3, 24, 3)));
  for (const PixelCase& c : PixelCases()) {
    RxRequestCancel();
    const size_t live = RxLiveBlockCount();
    EXPECT_EQ(c.run(in.block, 1, nullptr), nullptr) << c.name;
    EXPECT_EQ(GetLastColorConvertError(), 0u) << c.name;
    EXPECT_EQ(RxLiveBlockCount(), live) << c.name;
    EXPECT_EQ(rxtest::LockCountOf(in.block), 0u) << c.name;
    // Silent runs pump nothing, so a pending request does not touch them.
    RxRequestCancel();
    BlockGuard quiet(c.run(in.block, 0, nullptr));
    EXPECT_NE(quiet.block, nullptr) << c.name;
    RxClearCancelRequest();
  }
}

TEST_P(AdjustProgress, DialogThatCannotBeCreatedYieldsNullWithStatusZero) {
  BlockGuard in(rxtest::MakeDib(rxtest::RandomImage(6, 2, 24, 3)));
  ASSERT_TRUE(RxUnregisterProgressClass());
  for (const PixelCase& c : PixelCases()) {
    const size_t live = RxLiveBlockCount();
    EXPECT_EQ(c.run(in.block, 1, nullptr), nullptr) << c.name;
    EXPECT_EQ(GetLastColorConvertError(), 0u) << c.name;
    EXPECT_EQ(RxLiveBlockCount(), live) << c.name;
    EXPECT_EQ(rxtest::LockCountOf(in.block), 0u) << c.name;
    BlockGuard silent(c.run(in.block, 0, nullptr));  // no dialog wanted: no dialog needed
    EXPECT_NE(silent.block, nullptr) << c.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, AdjustProgress, ::testing::ValuesIn(rxtest::AvailableLevels()),
                         [](const ::testing::TestParamInfo<Level>& info) {
                           return rx::simd::LevelName(info.param);
                         });

}  // namespace
