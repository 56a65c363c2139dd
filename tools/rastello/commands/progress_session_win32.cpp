// The progress session on Windows: the library shows its real progress dialog,
// owned by a hidden window of the tool, and the tool follows the dialog's progress
// bar to draw the same terminal bar as on other systems. A hook on the working
// thread sees every message sent to the bar (the range when the dialog starts,
// each step), so nothing polls. Ctrl-C reaches the dialog as a click on its Cancel
// button, posted from the console-control thread, and the operation stops at its
// next step as it would for a person clicking it.
#include <windows.h>
#include <commctrl.h>

#include <atomic>

#include "cli/interrupt.h"
#include "commands/progress_bar.h"

namespace rastello {

namespace {

constexpr int kProgressBarId = 1000;

struct Follower {
  HWND owner = nullptr;
  HWND bar = nullptr;
  std::string label;
  bool draw = false;
  int shownPercent = -1;
};

// One session at a time: single-file runs only (a batch runs its operations without
// the dialog).
Follower follower;
std::atomic<HWND> running_dialog{nullptr};
HHOOK hook = nullptr;

void Cancel() {
  if (HWND dialog = running_dialog.load())
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
}

void ShowPosition() {
  if (!follower.bar || !follower.draw) return;
  PBRANGE range{};
  SendMessageW(follower.bar, PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
  const auto pos = static_cast<int>(SendMessageW(follower.bar, PBM_GETPOS, 0, 0));
  if (range.iHigh <= range.iLow) return;
  int percent = int(int64_t(pos - range.iLow) * 100 / (range.iHigh - range.iLow));
  // The bar only grows (the control starts over when stepped past its end).
  if (percent <= follower.shownPercent) return;
  follower.shownPercent = percent;
  DrawBar(follower.label, percent, "");
}

LRESULT CALLBACK AfterMessage(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION) {
    const auto* message = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
    if (message->message == WM_INITDIALOG && GetWindow(message->hwnd, GW_OWNER) == follower.owner) {
      follower.bar = GetDlgItem(message->hwnd, kProgressBarId);
      follower.shownPercent = -1;
      running_dialog.store(message->hwnd);
      if (PendingSignal()) Cancel();
      ShowPosition();
    } else if (message->hwnd == follower.bar && message->message >= PBM_SETRANGE &&
               message->message <= PBM_SETRANGE32) {
      ShowPosition();
    } else if (message->message == WM_DESTROY && message->hwnd == running_dialog.load()) {
      running_dialog.store(nullptr);
      follower.bar = nullptr;
      if (follower.shownPercent >= 0 && follower.draw) ClearBar();
      follower.shownPercent = -1;
    }
  }
  return CallNextHookEx(hook, code, wParam, lParam);
}

}  // namespace

ProgressSession::ProgressSession(const Context& context, std::string label) : label_(std::move(label)) {
  ThrowIfSignalled();
  if (!context.cancellable) return;
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS};
  if (!InitCommonControlsEx(&controls)) return;
  // A hidden top-level window to own the dialog (the library disables it while
  // the dialog runs, as it would a real main window).
  owner_ = CreateWindowExW(0, L"STATIC", L"rastello", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
  if (!owner_) return;
  hook = SetWindowsHookExW(WH_CALLWNDPROCRET, AfterMessage, nullptr, GetCurrentThreadId());
  if (!hook) {
    DestroyWindow(owner_);
    owner_ = nullptr;
    return;
  }
  follower.owner = owner_;
  follower.label = label_;
  follower.draw = context.progress;
  follower.shownPercent = -1;
  SetCancelRequester(Cancel);
  active_ = true;
}

ProgressSession::~ProgressSession() {
  if (!active_) return;
  SetCancelRequester(nullptr);
  UnhookWindowsHookEx(hook);
  hook = nullptr;
  running_dialog.store(nullptr);
  follower = Follower{};
  DestroyWindow(owner_);
}

void ProgressSession::ThrowIfCancelled() const { ThrowIfSignalled(); }

}  // namespace rastello
