// Cancel pressed while a conversion runs, on either system: a message posted to
// the owner before the call is dispatched by the first tick's pump; the owner's
// procedure then presses Cancel on the progress dialog, so the loop stops right
// after byte 0.
#include <gtest/gtest.h>

#include <vector>

#include "blocks.h"
#include "reference.h"
#include "test_dib.h"

#ifdef _WIN32
#include <commctrl.h>
#else
#include "rastellox/platform.h"
#endif

namespace convtest {
namespace {

constexpr UINT kPressCancel = WM_USER + 77;

#ifndef CALLBACK
#define CALLBACK
#endif

#ifdef _WIN32
// The progress dialog this thread has open for `owner`.
HWND ProgressDialogOf(HWND owner) {
  struct Search {
    HWND owner;
    HWND found;
  } search{owner, nullptr};
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND window, LPARAM context) -> BOOL {
        auto* s = reinterpret_cast<Search*>(context);
        if (GetWindow(window, GW_OWNER) != s->owner) return TRUE;
        s->found = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}
#else
// The window model tells its presenter of every progress bar it makes.
HWND g_dialog = nullptr;
void Present(void*, const RxProgressInfo* info) {
  if (info->event == RX_PROGRESS_CREATED) g_dialog = info->dialog;
}
HWND ProgressDialogOf(HWND) { return g_dialog; }
#endif

int g_pressed = 0;

LRESULT CALLBACK OwnerProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kPressCancel) {
    HWND dialog = ProgressDialogOf(window);
    if (dialog != nullptr) {
      ++g_pressed;
      SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    }
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

class ConvertCancel : public ::testing::Test {
 protected:
  void SetUp() override {
    INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_PROGRESS_CLASS};
    ASSERT_TRUE(InitCommonControlsEx(&controls));
#ifdef _WIN32
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = OwnerProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"ConvertCancelOwner";
    RegisterClassW(&windowClass);
    owner_ = CreateWindowExW(0, L"ConvertCancelOwner", L"", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                             nullptr, nullptr, windowClass.hInstance, nullptr);
#else
    RxSetProgressPresenter(&Present, nullptr);
    owner_ = RxCreateWindow(&OwnerProcedure);
#endif
    ASSERT_NE(owner_, nullptr);
    g_pressed = 0;
  }
  void TearDown() override {
    DestroyWindow(owner_);
#ifndef _WIN32
    RxSetProgressPresenter(nullptr, nullptr);
#endif
  }
  void PressCancelAtTheFirstTick() { ASSERT_TRUE(PostMessageW(owner_, kPressCancel, 0, 0)); }
  HWND owner_ = nullptr;
};

TEST_F(ConvertCancel, ImageConversionReturnsNothing) {
  Block src = MakeBlock(rxtest::RandomImage(64, 64, 24, 1));
  for (uint32_t to : {kLAB, kCMYK}) {
    SCOPED_TRACE(NameOf(to));
    g_pressed = 0;
    const size_t live = RxLiveBlockCount();
    PressCancelAtTheFirstTick();
    EXPECT_EQ(ConvertDIBColorSpace(src.get(), kRGB, to, 1, owner_), nullptr);
    EXPECT_EQ(GetLastColorConvertError(), 0u);
    EXPECT_EQ(g_pressed, 1);
    EXPECT_EQ(RxLiveBlockCount(), live);
    EXPECT_EQ(rxtest::LockCountOf(src.get()), 0u);
    EXPECT_TRUE(IsWindowEnabled(owner_));
  }
}

TEST_F(ConvertCancel, BufferConversionReturnsTheBytesReached) {
  std::vector<uint8_t> source(30000);
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i * 13);
  std::vector<uint8_t> target(30000, 0xEE);
  PressCancelAtTheFirstTick();
  // Byte 0's iteration still runs, so its pixel is converted; the loop ends at 1.
  EXPECT_EQ(ConvertColorSpace(source.data(), target.data(), 30000, kRGB, kCMY, 1, owner_), 1);
  EXPECT_EQ(GetLastColorConvertError(), 0u);
  EXPECT_EQ(g_pressed, 1);
  EXPECT_TRUE(IsWindowEnabled(owner_));
  for (size_t i = 0; i < target.size(); ++i)
    ASSERT_EQ(target[i], i < 3 ? uint8_t(255 - source[i]) : 0xEE) << "byte " << i;
}

}  // namespace
}  // namespace convtest
