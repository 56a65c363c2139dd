// The progress dialog routines on Windows: a real modeless dialog from the
// "PROGRESSDLG" template, a real progress bar and the thread's real message pump.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <thread>

#include "frame/progress.h"
#include "frame/thread_context.h"

namespace {

using rx::ProgressLoop;

// Checks the progress dialog routines against real windows: the bar's range and position, the
// disabling of the owner, and several ways a Cancel reaches the loop. The routines keep the
// dialog's handle in the calling thread's context, and the helpers read it from there, so they
// must run on the thread that opened the dialog. Posted messages and timers act only when a tick
// pumps that thread's queue, which is why tests post in one iteration and look for the effect
// after a later tick.
HWND AsHwnd(rx::os::Window w) { return static_cast<HWND>(w); }
rx::os::Window AsWindow(HWND w) { return static_cast<rx::os::Window>(w); }
HWND Dialog() { return AsHwnd(rx::CurrentThreadContext().progressWindow); }

struct BarState {
  int low, high, pos;
};
BarState ReadBar() {
  PBRANGE range{};
  HWND bar = GetDlgItem(Dialog(), 1000);
  // PBM_GETRANGE fills the structure through lParam, so both limits come from one message.
  SendMessageW(bar, PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
  return {range.iLow, range.iHigh, static_cast<int>(SendMessageW(bar, PBM_GETPOS, 0, 0))};
}

// A host window counting the messages it receives.
class OwnerWindow {
 public:
  OwnerWindow() {
    // A static, because a second registration of the same class name in the process would fail.
    static const ATOM atom = [] {
      WNDCLASSW wc{};
      wc.lpfnWndProc = &Procedure;
      wc.hInstance = GetModuleHandleW(nullptr);
      wc.lpszClassName = L"RxTestOwner";
      return RegisterClassW(&wc);
    }();
    EXPECT_NE(atom, 0);
    window_ = CreateWindowExW(0, L"RxTestOwner", L"owner", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                              nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    // Set only after creation, so messages sent while the window is being made find no object and
    // go to the default handling uncounted.
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  ~OwnerWindow() {
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
  }
  HWND get() const { return window_; }
  int userMessages = 0;
  int enableMessages = 0;

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<OwnerWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self != nullptr && message == WM_USER) ++self->userMessages;
    if (self != nullptr && message == WM_ENABLE) ++self->enableMessages;
    return DefWindowProcW(window, message, wParam, lParam);
  }
  HWND window_;
};

int RunLoop(HWND owner, int n, int step, const std::function<void(int)>& atIteration = {}) {
  ProgressLoop loop(rx::CurrentThreadContext(), true, AsWindow(owner));
  // n + 1 keeps the bar short of its end; -1 tells a dialog that did not open from a loop that did
  // no work.
  if (!loop.Open(n + 1, step)) return -1;
  int done = 0;
  for (int i = 0; i < n; ++i) {
    if (!loop.Continue(i)) break;
    if (atIteration) atIteration(i);
    ++done;
  }
  loop.Close();
  return done;
}

class ProgressWin32 : public ::testing::Test {
 protected:
  void SetUp() override {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS};
    ASSERT_TRUE(InitCommonControlsEx(&controls));
    MSG m;
    // Messages left by an earlier test would otherwise be pumped by the first tick.
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
  }
  void TearDown() override { rx::ProgressClose(); }
};

TEST_F(ProgressWin32, BarRangeAndTicks) {
  struct Case {
    int32_t total, step;
    int high;
  };
  for (const Case& c : {Case{1001, 5, 201}, Case{3001, 1500, 3}, Case{1, 5, 1}}) {
    SCOPED_TRACE(c.total);
    ASSERT_EQ(rx::ProgressOpen(nullptr, c.total, c.step), 1);
    const BarState bar = ReadBar();
    EXPECT_EQ(bar.low, 0);
    EXPECT_EQ(bar.high, c.high);
    EXPECT_EQ(bar.pos, 0);
    EXPECT_TRUE(IsWindowVisible(Dialog()));
    EXPECT_EQ(rx::ProgressClose(), 1);
  }
  BarState atEnd{};
  EXPECT_EQ(RunLoop(nullptr, 1000, 5, [&](int i) {
              if (i == 999) atEnd = ReadBar();
            }),
            1000);
  EXPECT_EQ(atEnd.high, 201);
  EXPECT_EQ(atEnd.pos, 200);
}

TEST_F(ProgressWin32, OwnerIsDisabledOnlyWhileItsDialogIsOpen) {
  rx::ThreadContext& ctx = rx::CurrentThreadContext();
  for (bool disabledBefore : {false, true}) {
    for (bool cancel : {false, true}) {
      SCOPED_TRACE(testing::Message() << "disabled before " << disabledBefore << ", cancel "
                                      << cancel);
      OwnerWindow owner;
      if (disabledBefore) EnableWindow(owner.get(), FALSE);
      ASSERT_EQ(rx::ProgressOpen(AsWindow(owner.get()), 101, 5), 1);
      HWND dialog = Dialog();
      EXPECT_EQ(GetWindow(dialog, GW_OWNER), owner.get());
      EXPECT_FALSE(IsWindowEnabled(owner.get()));
      // Set only when the dialog itself disabled the owner, so an owner disabled beforehand stays
      // that way after the close.
      EXPECT_EQ(ctx.ownerDisabled, disabledBefore ? 0u : 1u);
      if (cancel) {
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        // The tick pumps the command and the dialog is gone, so the close that follows returns 0.
        rx::ProgressStep();
        EXPECT_EQ(ctx.cancelled, 1u);
        EXPECT_EQ(rx::ProgressClose(), 0);
      } else {
        EXPECT_EQ(rx::ProgressClose(), 1);
      }
      EXPECT_FALSE(IsWindow(dialog));
      EXPECT_EQ(IsWindowEnabled(owner.get()) != FALSE, !disabledBefore);
    }
  }
  // No owner: nothing to disable or enable.
  ASSERT_EQ(rx::ProgressOpen(nullptr, 101, 5), 1);
  EXPECT_EQ(ctx.ownerDisabled, 0u);
  EXPECT_EQ(rx::ProgressClose(), 1);
}

// Runs on the loop's own thread, when the pump dispatches the timer message, so Dialog() finds the
// right context. Stopping the timer first keeps it from posting again after the dialog has gone.
void CALLBACK CancelFromTimer(HWND, UINT, UINT_PTR timer, DWORD) {
  KillTimer(nullptr, timer);
  PostMessageW(Dialog(), WM_COMMAND, IDCANCEL, 0);
}

TEST_F(ProgressWin32, CancelDuringTheLoopStopsItAtTheNextIteration) {
  rx::ThreadContext& ctx = rx::CurrentThreadContext();
  struct Case {
    const char* how;
    std::function<void()> cancel;
  };
  const Case cases[] = {
      {"Cancel command posted", [] { PostMessageW(Dialog(), WM_COMMAND, IDCANCEL, 0); }},
      {"Esc to the dialog", [] { PostMessageW(Dialog(), WM_KEYDOWN, VK_ESCAPE, 0); }},
      {"Cancel posted by another thread", [] {
         // Taken on this thread, because a new thread has a context of its own without the dialog.
         // The join makes sure the post is queued before iteration 38.
         HWND target = Dialog();
         std::thread([target] { PostMessageW(target, WM_COMMAND, IDCANCEL, 0); }).join();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    OwnerWindow owner;
    HWND opened = nullptr;
    const int done = RunLoop(owner.get(), 100, 5, [&](int i) {
      if (i == 0) opened = Dialog();
      if (i == 37) c.cancel();
    });
    EXPECT_EQ(done, 41);  // posted at 37, pumped by the tick at 40
    EXPECT_EQ(ctx.cancelled, 1u);
    EXPECT_FALSE(IsWindow(opened));
    EXPECT_TRUE(IsWindowEnabled(owner.get()));
    EXPECT_EQ(rx::ProgressClose(), 0);
  }

  // A timer that the pump dispatches: it fires after some ticks, whichever.
  OwnerWindow owner;
  // Only ends the loop if the Cancel never arrives; the pause in each iteration gives the timer
  // time to fire long before.
  constexpr int kBound = 100000;
  const int done = RunLoop(owner.get(), kBound, 5, [&](int i) {
    if (i == 0) SetTimer(nullptr, 0, 1, &CancelFromTimer);
    Sleep(1);
  });
  EXPECT_LT(done, kBound);
  // Ticks fall on multiples of 5 and the ticking iteration still does its work: a Cancel pumped at
  // 40 gives 41, and 41 % 5 = 1.
  EXPECT_EQ(done % 5, 1);  // it stopped right after the tick that pumped the Cancel
  EXPECT_EQ(ctx.cancelled, 1u);
  EXPECT_TRUE(IsWindowEnabled(owner.get()));
}

TEST_F(ProgressWin32, PumpServesTheHostAndSwallowsQuit) {
  OwnerWindow owner;
  const int done = RunLoop(owner.get(), 100, 5, [&](int i) {
    if (i == 12) {
      PostMessageW(owner.get(), WM_USER, 0, 0);
      PostQuitMessage(3);
    }
  });
  // The quit posted at 12 is taken by the tick at 15 and does not end the loop.
  EXPECT_EQ(done, 100);
  EXPECT_EQ(owner.userMessages, 1);
  EXPECT_EQ(rx::CurrentThreadContext().cancelled, 0u);
  MSG message{};
  EXPECT_FALSE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

}  // namespace
