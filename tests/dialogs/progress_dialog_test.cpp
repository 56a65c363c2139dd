// The progress dialog routines and the loop protocol, on the posix window model.
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <limits>
#include <thread>
#include <vector>

#include "frame/progress.h"
#include "frame/thread_context.h"
#include "window_host.h"

namespace {

using rx::ProgressLoop;
using rxtest::RecordingWindow;

// Drives the progress dialog routines directly and through the loop protocol, and checks the bar,
// the owner window and the cancel state kept in the calling thread's context. Opening shows a
// dialog, disables an enabled owner and sizes the bar; each tick moves the bar by one and pumps
// the thread's messages, where a Cancel closes the dialog and sets the flag that ends the loop at
// the next iteration. Closing enables the owner again if the dialog had disabled it. The casts
// translate between the routines' window handle type and HWND.
HWND AsHwnd(rx::os::Window w) { return static_cast<HWND>(w); }
rx::os::Window AsWindow(HWND w) { return static_cast<rx::os::Window>(w); }

// Looks the bar up through the calling thread's context, so it works only on the thread that
// opened the dialog and only while that dialog is open.
HWND Bar() { return GetDlgItem(AsHwnd(rx::CurrentThreadContext().progressWindow), 1000); }

struct BarState {
  int low, high, pos;
};
BarState ReadBar(HWND bar) {
  PBRANGE range{};
  SendMessageW(bar, PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
  return {range.iLow, range.iHigh, static_cast<int>(SendMessageW(bar, PBM_GETPOS, 0, 0))};
}

// Runs the protocol over n iterations with the given step; `atIteration` runs at
// the start of each iteration's work. Returns the iterations that did their work.
int RunLoop(HWND owner, int n, int step, const std::function<void(int)>& atIteration = {}) {
  rx::ThreadContext& ctx = rx::CurrentThreadContext();
  ProgressLoop loop(ctx, true, AsWindow(owner));
  // The total is one more than the iterations: 100 in steps of 5 tick 20 times, while the bar's
  // range ends at 101 / 5 + 1 = 21, so the bar does not fill during the work. -1 marks a failed
  // open, apart from 0 iterations done.
  if (!loop.Open(n + 1, step)) return -1;
  int done = 0;
  for (int i = 0; i < n; ++i) {
    // Continue comes before the work: a Cancel pumped by the tick of iteration i still lets i do
    // its work, and i + 1 is refused.
    if (!loop.Continue(i)) break;
    if (atIteration) atIteration(i);
    ++done;
  }
  loop.Close();
  return done;
}

class ProgressDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    rxtest::RegisterProgressClass();
    rxtest::DrainQueue();
    RxClearCancelRequest();
    // A cancel outlasts its dialog in the context, so the flag is cleared for a test that opens
    // none.
    rx::CurrentThreadContext().cancelled = 0;
  }
  // Closing with nothing open just returns 0, so this suits tests that closed their own dialog and
  // also ends one that a failed assertion left behind.
  void TearDown() override {
    rx::ProgressClose();
    rxtest::RegisterProgressClass();
    RxClearCancelRequest();
  }
};

TEST_F(ProgressDialog, BarRunsFromZeroToTotalOverStepPlusOne) {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  struct Case {
    int32_t total, step;
    int high;
    int32_t storedStep;
  };
  // high is total / step + 1 in whole numbers: 1001 / 5 + 1 = 201, and 1 / 5 + 1 = 1, so even a
  // total below the step leaves a range that is not empty. For the largest total the + 1 would
  // overflow, and the range stops at that maximum.
  const Case cases[] = {
      {1001, 5, 201, 5},    {1, 5, 1, 5},       {0, 1, 1, 1},
      {3001, 1500, 3, 1500}, {1500, 1500, 2, 1500},
      {10, 0, 11, 1},       {10, -3, 11, 1},    // a step below 1 counts as 1
      {kMax, 1, kMax, 1},   // saturates instead of overflowing
  };
  rx::ThreadContext& ctx = rx::CurrentThreadContext();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.total << " / " << c.step);
    ASSERT_EQ(rx::ProgressOpen(nullptr, c.total, c.step), 1);
    EXPECT_EQ(ctx.progressTotal, c.total);
    EXPECT_EQ(ctx.progressStep, c.storedStep);
    EXPECT_EQ(ctx.progressIncrement, 1);
    const BarState bar = ReadBar(Bar());
    EXPECT_EQ(bar.low, 0);
    EXPECT_EQ(bar.high, c.high);
    EXPECT_EQ(bar.pos, 0);
    // The step was set to the increment: setting it again hands back 1.
    EXPECT_EQ(SendMessageW(Bar(), PBM_SETSTEP, 1, 0), 1);
    EXPECT_EQ(rx::ProgressClose(), 1);
  }
}

TEST_F(ProgressDialog, ThousandIterationsInStepsOfFiveTickTwoHundredTimes) {
  rxtest::PresenterLog presenter;
  BarState atEnd{};
  int done = RunLoop(nullptr, 1000, 5, [&](int i) {
    // Read inside the last iteration, because the loop closes the dialog before RunLoop returns.
    if (i == 999) atEnd = ReadBar(Bar());
  });
  EXPECT_EQ(done, 1000);
  EXPECT_EQ(atEnd.low, 0);
  EXPECT_EQ(atEnd.high, 201);
  EXPECT_EQ(atEnd.pos, 200);  // close to, but not at, the end
  // Counted independently: each tick moved the bar by one, as the presenter saw.
  int moves = 0;
  int last = 0;
  for (const auto& e : presenter.events()) {
    // Updates that leave the position alone are skipped; a jump of two would fail the check below.
    if (e.info.event == RX_PROGRESS_UPDATED && e.info.pos != last) {
      EXPECT_EQ(e.info.pos, last + 1);
      last = e.info.pos;
      ++moves;
    }
  }
  EXPECT_EQ(moves, 200);
  EXPECT_EQ(presenter.Count(RX_PROGRESS_CREATED), 1);
  EXPECT_EQ(presenter.Count(RX_PROGRESS_DESTROYED), 1);
}

TEST_F(ProgressDialog, OwnerIsDisabledOnlyWhileItsDialogIsOpen) {
  enum class Owner { kNone, kEnabled, kDisabled };
  enum class End { kClose, kCancel };
  rx::ThreadContext& ctx = rx::CurrentThreadContext();
  for (Owner kind : {Owner::kNone, Owner::kEnabled, Owner::kDisabled}) {
    for (End end : {End::kClose, End::kCancel}) {
      SCOPED_TRACE(testing::Message() << "owner " << int(kind) << ", end " << int(end));
      RecordingWindow window;
      HWND owner = kind == Owner::kNone ? nullptr : window.get();
      // The test's own call sends the one WM_ENABLE counted for this kind at the end.
      if (kind == Owner::kDisabled) EnableWindow(owner, FALSE);
      ASSERT_EQ(rx::ProgressOpen(AsWindow(owner), 101, 5), 1);
      HWND dialog = AsHwnd(ctx.progressWindow);
      EXPECT_TRUE(IsWindowVisible(dialog));
      EXPECT_EQ(GetParent(dialog), owner);
      EXPECT_EQ(GetFocus(), GetDlgItem(dialog, IDCANCEL));
      // The flag records that the dialog did the disabling, so closing does not enable an owner
      // that was disabled beforehand.
      EXPECT_EQ(ctx.ownerDisabled, kind == Owner::kEnabled ? 1u : 0u);
      if (owner != nullptr) {
        EXPECT_FALSE(IsWindowEnabled(owner));
      }
      EXPECT_EQ(IsWindowEnabled(window.get()) != FALSE, kind == Owner::kNone);

      if (end == End::kCancel) {
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        // This tick pumps the posted command, which destroys the dialog and hands the owner back,
        // so the close after it finds nothing and returns 0.
        rx::ProgressStep();
        EXPECT_EQ(ctx.cancelled, 1u);
        EXPECT_EQ(ctx.progressWindow, nullptr);
        EXPECT_EQ(rx::ProgressClose(), 0);
      } else {
        EXPECT_EQ(rx::ProgressClose(), 1);
        // Earlier rounds ended in a cancel, so this also shows that opening a dialog clears the
        // flag.
        EXPECT_EQ(ctx.cancelled, 0u);
        EXPECT_EQ(rx::ProgressClose(), 0);
      }
      EXPECT_FALSE(IsWindow(dialog));
      EXPECT_EQ(ctx.ownerDisabled, 0u);
      EXPECT_EQ(IsWindowEnabled(window.get()) != FALSE, kind != Owner::kDisabled);
      // Only an owner the dialog disabled hears about it, twice.
      EXPECT_EQ(window.Count(WM_ENABLE), kind == Owner::kEnabled ? 2 : kind == Owner::kDisabled ? 1 : 0);
    }
  }
}

void RequestCancelFromSignal(int) { RxRequestCancel(); }

TEST_F(ProgressDialog, CancelDuringTheLoopStopsItAtTheNextIteration) {
  rx::ThreadContext& ctx = rx::CurrentThreadContext();
  auto dialog = [&] { return AsHwnd(ctx.progressWindow); };
  auto cancelButton = [&] { return GetDlgItem(dialog(), IDCANCEL); };
  struct Case {
    const char* how;
    std::function<void()> cancel;
  };
  const Case cases[] = {
      {"Cancel command posted", [&] { PostMessageW(dialog(), WM_COMMAND, IDCANCEL, 0); }},
      {"Esc to the dialog", [&] { PostMessageW(dialog(), WM_KEYDOWN, VK_ESCAPE, 0); }},
      {"Esc to the Cancel button", [&] { PostMessageW(cancelButton(), WM_KEYDOWN, VK_ESCAPE, 0); }},
      {"Cancel button clicked", [&] { PostMessageW(cancelButton(), BM_CLICK, 0, 0); }},
      {"dialog closed", [&] { PostMessageW(dialog(), WM_CLOSE, 0, 0); }},
      {"cancel requested", [] { RxRequestCancel(); }},
      {"Ctrl-C", [] {
         struct sigaction action{}, previous{};
         action.sa_handler = &RequestCancelFromSignal;
         sigemptyset(&action.sa_mask);
         sigaction(SIGINT, &action, &previous);
         // raise returns after the handler has run on this thread, so the old action can be
         // restored at once.
         raise(SIGINT);
         sigaction(SIGINT, &previous, nullptr);
       }},
      {"Cancel posted by another thread", [&] {
         // The handle is fetched here because the other thread has a context of its own, without
         // this dialog; the join puts the message in the queue before iteration 38.
         HWND target = dialog();
         std::thread([target] { PostMessageW(target, WM_COMMAND, IDCANCEL, 0); }).join();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    RecordingWindow owner;
    HWND opened = nullptr;
    int cancelledAt = -1;
    // Posted during iteration 37; the tick at 40 pumps it; 41 never starts.
    const int done = RunLoop(owner.get(), 100, 5, [&](int i) {
      if (i == 0) opened = dialog();
      if (i == 37) c.cancel();
      if (cancelledAt < 0 && ctx.cancelled) cancelledAt = i;
      if (i < 40) {
        EXPECT_FALSE(IsWindowEnabled(owner.get()));
      }
    });
    EXPECT_EQ(done, 41);
    EXPECT_EQ(cancelledAt, 40);
    EXPECT_EQ(ctx.cancelled, 1u);
    EXPECT_FALSE(IsWindow(opened));
    EXPECT_EQ(ctx.progressWindow, nullptr);
    EXPECT_TRUE(IsWindowEnabled(owner.get()));
    EXPECT_EQ(rx::ProgressClose(), 0);
  }
}

TEST_F(ProgressDialog, PresenterCanCancelFromTheBarsThread) {
  // What a terminal tool does: it sees the bar move and posts Cancel to its dialog.
  struct Canceller {
    static void Present(void*, const RxProgressInfo* info) {
      if (info->event == RX_PROGRESS_UPDATED && info->pos == 8) {
        PostMessageW(info->dialog, WM_COMMAND, IDCANCEL, 0);
      }
    }
  };
  RxSetProgressPresenter(&Canceller::Present, nullptr);
  const int done = RunLoop(nullptr, 100, 5);
  RxSetProgressPresenter(nullptr, nullptr);
  EXPECT_EQ(done, 41);  // the eighth tick (i = 35) posted it, the ninth (40) pumped it
  EXPECT_EQ(rx::CurrentThreadContext().cancelled, 1u);
}

TEST_F(ProgressDialog, PumpServesTheHostAndSwallowsQuit) {
  RecordingWindow owner;
  // Iteration 12 posts after its own turn at Continue, and the next tick, at 15, pumps before the
  // work of 15 starts, so the count is already 1 there. The quit does not end the loop.
  const int done = RunLoop(owner.get(), 100, 5, [&](int i) {
    if (i == 12) {
      PostMessageW(owner.get(), WM_USER, 1, 0);
      PostMessageW(owner.get(), WM_KEYDOWN, 'A', 0);  // input for a disabled owner
      PostQuitMessage(3);
    }
    if (i == 15) {
      EXPECT_EQ(owner.Count(WM_USER), 1);  // dispatched by the tick at 15
    }
  });
  EXPECT_EQ(done, 100);
  EXPECT_EQ(rx::CurrentThreadContext().cancelled, 0u);
  EXPECT_EQ(owner.Count(WM_KEYDOWN), 0);
  // The quit was taken by the pump: the host's own loop never sees it.
  MSG message{};
  EXPECT_FALSE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

TEST_F(ProgressDialog, OpeningFailsWhenTheHostHasNotRegisteredTheBar) {
  rx::ThreadContext& ctx = rx::CurrentThreadContext();
  RecordingWindow owner;
  ASSERT_TRUE(RxUnregisterProgressClass());
  // A failed open must leave nothing half done: no window in the context, and an owner still
  // enabled. Step and close then return 0.
  EXPECT_EQ(rx::ProgressOpen(AsWindow(owner.get()), 101, 5), 0);
  EXPECT_EQ(ctx.progressWindow, nullptr);
  EXPECT_EQ(ctx.ownerDisabled, 0u);
  EXPECT_TRUE(IsWindowEnabled(owner.get()));
  EXPECT_EQ(rx::ProgressStep(), 0);
  EXPECT_EQ(rx::ProgressClose(), 0);
  EXPECT_EQ(RunLoop(owner.get(), 100, 5), -1);  // the protocol's Open reports it
  EXPECT_TRUE(IsWindowEnabled(owner.get()));
}

TEST_F(ProgressDialog, LoopWithoutProgressOnlyChecksForCancel) {
  rx::ThreadContext& ctx = rx::CurrentThreadContext();
  RecordingWindow owner;
  ProgressLoop loop(ctx, false, AsWindow(owner.get()));
  ASSERT_TRUE(loop.Open(101, 5));
  EXPECT_EQ(ctx.progressWindow, nullptr);
  EXPECT_TRUE(IsWindowEnabled(owner.get()));
  PostMessageW(owner.get(), WM_USER, 0, 0);
  int done = 0;
  for (int i = 0; i < 100; ++i) {
    if (!loop.Continue(i)) break;
    // Set after iteration 3 passed its check, so 3 still counts and 4 is refused: four done.
    if (i == 3) ctx.cancelled = 1;  // as a cancel left from elsewhere would
    ++done;
  }
  loop.Close();
  EXPECT_EQ(done, 4);
  EXPECT_TRUE(loop.Cancelled());
  EXPECT_EQ(owner.Count(WM_USER), 0);  // nothing pumped without a dialog
  ctx.cancelled = 0;
}

TEST_F(ProgressDialog, EachThreadHasItsOwnDialog) {
  constexpr int kThreads = 8;
  struct Result {
    int done = 0;
    uint32_t cancelled = 0;
    int pos = -1;
    bool ownerEnabledAfter = false;
  };
  std::vector<Result> results(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      rx::ThreadContext& ctx = rx::CurrentThreadContext();
      RecordingWindow owner;
      const int n = 100 + 10 * t;
      const bool cancels = t % 2 == 1;
      results[t].done = RunLoop(owner.get(), n, 5, [&](int i) {
        // The tick of an iteration comes before its work, so a post made on a tick waits for the
        // next one: thread 1 posts at 10, the tick at 15 pumps it, and 16 iterations are done.
        if (cancels && i == 7 * t + 3) PostMessageW(AsHwnd(ctx.progressWindow), WM_COMMAND, IDCANCEL, 0);
        // A cancelled loop does not get this far, so pos stays -1 and is not checked for those
        // threads.
        if (i == n - 1) results[t].pos = ReadBar(Bar()).pos;
      });
      results[t].cancelled = ctx.cancelled;
      results[t].ownerEnabledAfter = IsWindowEnabled(owner.get()) != FALSE;
    });
  }
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) {
    SCOPED_TRACE(t);
    const int n = 100 + 10 * t;
    if (t % 2 == 1) {
      const int postedAt = 7 * t + 3;
      const int pumpedAt = (postedAt / 5 + 1) * 5;  // the next tick
      EXPECT_EQ(results[t].done, pumpedAt + 1);
      EXPECT_EQ(results[t].cancelled, 1u);
    } else {
      EXPECT_EQ(results[t].done, n);
      EXPECT_EQ(results[t].cancelled, 0u);
      // Rounded up: n = 120 gives 124 / 5 = 24 ticks, the last at 115.
      EXPECT_EQ(results[t].pos, (n + 4) / 5);  // ticks at 0, 5, ..., below n
    }
    EXPECT_TRUE(results[t].ownerEnabledAfter);
  }
}

}  // namespace
