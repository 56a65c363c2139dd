// On Windows, a host that never registered the common controls: the progress
// dialog cannot be created, and nothing is disabled. This program links no
// common-controls library.
#include <gtest/gtest.h>
#include <windows.h>

#include "frame/progress.h"
#include "frame/thread_context.h"

namespace {

TEST(ProgressWithoutCommonControls, OpeningFailsAndLeavesTheOwnerAlone) {
  // Some systems register the common controls for every program (Wine does);
  // withdrawing the class puts this program where a host that never registered
  // it would be.
  WNDCLASSEXW info{};
  info.cbSize = sizeof info;
  if (GetClassInfoExW(nullptr, L"msctls_progress32", &info)) {
    ASSERT_TRUE(UnregisterClassW(L"msctls_progress32", info.hInstance));
  }
  ASSERT_FALSE(GetClassInfoExW(nullptr, L"msctls_progress32", &info));

  WNDCLASSW wc{};
  wc.lpfnWndProc = &DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"RxTestPlainOwner";
  ASSERT_NE(RegisterClassW(&wc), 0);
  HWND owner = CreateWindowExW(0, L"RxTestPlainOwner", L"owner", WS_OVERLAPPEDWINDOW, 0, 0, 200,
                               100, nullptr, nullptr, wc.hInstance, nullptr);
  ASSERT_NE(owner, nullptr);

  rx::ThreadContext& ctx = rx::CurrentThreadContext();
  EXPECT_EQ(rx::ProgressOpen(owner, 101, 5), 0);
  EXPECT_EQ(ctx.progressWindow, nullptr);
  EXPECT_EQ(ctx.ownerDisabled, 0u);
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_EQ(rx::ProgressStep(), 0);
  EXPECT_EQ(rx::ProgressClose(), 0);
  rx::ProgressLoop loop(ctx, true, owner);
  EXPECT_FALSE(loop.Open(101, 5));
  EXPECT_TRUE(IsWindowEnabled(owner));
  DestroyWindow(owner);
}

}  // namespace
