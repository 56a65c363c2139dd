// The per-thread message queues of the posix window model, and the cancel
// request a signal handler makes.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

#include "window_host.h"

namespace {

using rxtest::DialogRecorder;
using rxtest::RecordingWindow;

// Exercises thread message queues through post, peek and get calls: filtering, posting order,
// quit, blocking and the cancel request. A message waits in the queue of the thread that owns the
// target window until that thread takes it, so tests post first and then read on the window's own
// thread, or use a second thread as the poster. A cancel request is a flag rather than a queued
// message and turns into a Cancel command only when a thread with a dialog looks for messages. The
// all-ones handle is the filter for messages posted to no window.
HWND ThreadOnly() { return reinterpret_cast<HWND>(~uintptr_t{0}); }

class MessageQueue : public ::testing::Test {
 protected:
  void SetUp() override {
    rxtest::RegisterProgressClass();
    rxtest::DrainQueue();
    // A request stays pending until a dialog takes it, so one left over would cancel the next
    // test's dialog.
    RxClearCancelRequest();
    DialogRecorder::Current() = &recorder;
  }
  void TearDown() override {
    // The recorder is a member of the fixture and dies with it, so the pointer to it is withdrawn
    // first.
    DialogRecorder::Current() = nullptr;
    RxClearCancelRequest();
  }
  HWND MakeDialog() {
    return CreateDialogParamW(nullptr, u"PROGRESSDLG", nullptr, &DialogRecorder::Procedure, 0);
  }
  DialogRecorder recorder;
};

TEST_F(MessageQueue, PeekKeepsPostingOrderAndHonoursFilters) {
  RecordingWindow a, b;
  HWND dialog = MakeDialog();
  HWND bar = GetDlgItem(dialog, 1000);
  struct Posted {
    HWND window;
    UINT message;
  };
  const Posted posted[] = {{a.get(), WM_USER + 1}, {nullptr, WM_USER + 2}, {b.get(), WM_USER + 3},
                           {bar, WM_USER + 4},     {a.get(), WM_TIMER}};
  for (const Posted& p : posted) ASSERT_TRUE(PostMessageW(p.window, p.message, 0, 0));
  PostQuitMessage(5);

  struct Case {
    const char* what;
    HWND window;
    UINT first, last;
    UINT found;  // 0: nothing matches
  };
  const Case cases[] = {
      {"anything", nullptr, 0, 0, WM_USER + 1},
      {"posted to no window", ThreadOnly(), 0, 0, WM_USER + 2},
      {"one window", b.get(), 0, 0, WM_USER + 3},
      {"a dialog takes its controls' messages", dialog, 0, 0, WM_USER + 4},
      {"an owner does not take its dialog's", a.get(), WM_USER + 4, WM_USER + 4, 0},
      {"a range", nullptr, WM_TIMER, WM_TIMER, WM_TIMER},
      {"WM_QUIT is queued like the rest", nullptr, WM_QUIT, WM_QUIT, WM_QUIT},
      {"a range nothing falls in", nullptr, WM_USER + 5, WM_USER + 9, 0},
  };
  // Peeking with PM_NOREMOVE leaves the queue as it was, so each case searches the same six
  // messages and finds the earliest one that matches.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MSG message{};
    const BOOL found = PeekMessageW(&message, c.window, c.first, c.last, PM_NOREMOVE);
    EXPECT_EQ(found, c.found != 0);
    if (found) {
      EXPECT_EQ(message.message, c.found);
    }
  }

  std::vector<UINT> order;
  MSG message{};
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) order.push_back(message.message);
  EXPECT_EQ(order, (std::vector<UINT>{WM_USER + 1, WM_USER + 2, WM_USER + 3, WM_USER + 4,
                                      WM_TIMER, WM_QUIT}));
  EXPECT_FALSE(PeekMessageW(nullptr, nullptr, 0, 0, PM_REMOVE));
  DestroyWindow(dialog);
}

// The return value tells three outcomes apart: 1 for a message, 0 for WM_QUIT with the exit code
// in wParam, -1 for a null message pointer. The closing peek shows that the quit was taken out of
// the queue.
TEST_F(MessageQueue, GetMessageEndsAtQuitWithTheExitCode) {
  RecordingWindow window;
  PostMessageW(window.get(), WM_USER, 11, 12);
  PostQuitMessage(7);
  MSG message{};
  EXPECT_EQ(GetMessageW(&message, nullptr, 0, 0), 1);
  EXPECT_EQ(message.hwnd, window.get());
  EXPECT_EQ(message.wParam, 11u);
  EXPECT_EQ(message.lParam, 12);
  EXPECT_EQ(GetMessageW(&message, nullptr, 0, 0), 0);
  EXPECT_EQ(message.message, WM_QUIT);
  EXPECT_EQ(message.wParam, 7u);
  EXPECT_EQ(GetMessageW(nullptr, nullptr, 0, 0), -1);
  EXPECT_FALSE(PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE));
}

TEST_F(MessageQueue, PostsFromManyThreadsReachTheWindowsThreadInOrder) {
  RecordingWindow window;
  constexpr int kThreads = 4;
  constexpr int kPosts = 500;
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t) {
    posters.emplace_back([&, t] {
      for (int i = 0; i < kPosts; ++i) {
        // wParam names the poster and lParam counts its posts, so order can be checked per thread;
        // how the threads interleave is left open.
        EXPECT_TRUE(PostMessageW(window.get(), WM_USER, static_cast<WPARAM>(t), i));
      }
    });
  }
  for (std::thread& p : posters) p.join();
  rxtest::PumpAll();
  std::map<WPARAM, std::vector<LPARAM>> byThread;
  for (const rxtest::SeenMessage& m : window.seen()) {
    if (m.message == WM_USER) byThread[m.wParam].push_back(m.lParam);
  }
  ASSERT_EQ(byThread.size(), static_cast<size_t>(kThreads));
  for (auto& [thread, sequence] : byThread) {
    ASSERT_EQ(sequence.size(), static_cast<size_t>(kPosts));
    for (int i = 0; i < kPosts; ++i) EXPECT_EQ(sequence[static_cast<size_t>(i)], i);
  }
}

TEST_F(MessageQueue, GetMessageWaitsForAPostFromAnotherThread) {
  RecordingWindow window;
  std::atomic<bool> waiting{false};
  std::thread poster([&] {
    while (!waiting.load()) std::this_thread::yield();
    PostMessageW(window.get(), WM_USER + 9, 0, 0);
  });
  // Set before the call, so the post may land before or during the wait; GetMessageW has to return
  // it either way.
  waiting.store(true);
  MSG message{};
  EXPECT_EQ(GetMessageW(&message, nullptr, 0, 0), 1);
  EXPECT_EQ(message.message, WM_USER + 9u);
  poster.join();
}

TEST_F(MessageQueue, CancelRequestWaitsForADialogAndCancelsOnce) {
  RxRequestCancel();
  MSG message{};
  EXPECT_FALSE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));  // no dialog yet

  HWND older = MakeDialog();
  HWND newer = MakeDialog();
  // Both dialogs are open and the request goes to the one made last, in the form of a click on its
  // Cancel button.
  ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(message.hwnd, newer);
  EXPECT_EQ(message.message, WM_COMMAND);
  EXPECT_EQ(message.wParam, MAKEWPARAM(IDCANCEL, BN_CLICKED));
  EXPECT_EQ(message.lParam, reinterpret_cast<LPARAM>(GetDlgItem(newer, IDCANCEL)));
  EXPECT_FALSE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));

  RxRequestCancel();
  RxClearCancelRequest();
  EXPECT_FALSE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));

  // Another thread with a dialog of its own takes the request first; it is not
  // delivered twice.
  RxRequestCancel();
  std::thread other([] {
    DialogRecorder own;
    DialogRecorder::Current() = &own;
    HWND dialog = CreateDialogParamW(nullptr, u"PROGRESSDLG", nullptr,
                                     &DialogRecorder::Procedure, 0);
    MSG m{};
    EXPECT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.hwnd, dialog);
    DestroyWindow(dialog);
    DialogRecorder::Current() = nullptr;
  });
  other.join();
  // Two dialogs are still open on this thread, so a request delivered twice would show up here.
  EXPECT_FALSE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
  DestroyWindow(older);
  DestroyWindow(newer);
}

TEST_F(MessageQueue, BlockedGetMessageSeesACancelRequest) {
  HWND dialog = MakeDialog();
  std::atomic<bool> waiting{false};
  std::thread requester([&] {
    while (!waiting.load()) std::this_thread::yield();
    RxRequestCancel();  // a flag only: nothing wakes the queue
  });
  waiting.store(true);
  MSG message{};
  // With no post to wake it, the wait has to notice the flag by itself; otherwise this call would
  // never return.
  EXPECT_EQ(GetMessageW(&message, nullptr, 0, 0), 1);
  EXPECT_EQ(message.hwnd, dialog);
  EXPECT_EQ(LOWORD(message.wParam), IDCANCEL);
  requester.join();
  DestroyWindow(dialog);
}

}  // namespace
