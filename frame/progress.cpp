// The modeless progress dialog with its Cancel button. Its whole state is the
// calling thread's ThreadContext, so every thread can have its own dialog.
#include "frame/progress.h"

#include <algorithm>
#include <limits>

namespace rx {
namespace {

constexpr char16_t kTemplateName[] = u"PROGRESSDLG";

// The bar runs from 0 to total / step + 1; in 64 bits so that a huge total with a
// step of 1 saturates instead of overflowing.
int32_t BarHigh(int32_t total, int32_t step) {
  const int64_t high = int64_t{total} / step + 1;
  return static_cast<int32_t>(std::min<int64_t>(high, std::numeric_limits<int32_t>::max()));
}

}  // namespace

int ProgressOpen(os::Window owner, int32_t total, int32_t step) {
  ThreadContext& ctx = CurrentThreadContext();
  ctx.progressIncrement = 1;
  ctx.progressTotal = total;
  // The step divides both the bar's range and the callers' tick test; a step
  // below 1 would divide by zero, so it counts as 1.
  ctx.progressStep = std::max<int32_t>(step, 1);
  ctx.cancelled = 0;
  ctx.ownerWindow = owner;
  ctx.progressWindow =
      os::CreateDialogParamW(ModuleInstance(), kTemplateName, owner, ProgressDialogProc, 0);
  if (ctx.progressWindow == nullptr) return 0;
  // An owner that is already disabled stays as it is, and is not re-enabled later.
  if (owner != nullptr && os::IsWindowEnabled(owner)) {
    os::EnableWindow(owner, false);
    ctx.ownerDisabled = 1;
  }
  os::ShowWindow(ctx.progressWindow, os::kSwShow);
  os::UpdateWindow(ctx.progressWindow);
  return 1;
}

intptr_t ProgressDialogProc(os::Window dialog, uint32_t message, uintptr_t wParam, intptr_t) {
  ThreadContext& ctx = CurrentThreadContext();
  switch (message) {
    case os::kWmInitDialog:
      os::SendDlgItemMessageW(dialog, os::kProgressBarId, os::kPbmSetRange32, 0,
                              BarHigh(ctx.progressTotal, ctx.progressStep));
      os::SendDlgItemMessageW(dialog, os::kProgressBarId, os::kPbmSetStep,
                              static_cast<uintptr_t>(ctx.progressIncrement), 0);
      return 1;  // let the system give the focus to the Cancel button
    case os::kWmCommand:
      if ((wParam & 0xFFFF) == os::kIdCancel) {
        ctx.cancelled = 1;
        ReenableOwner();
        os::DestroyWindow(dialog);
        ctx.progressWindow = nullptr;
      }
      return 0;
    default:
      return 0;
  }
}

int ProgressStep() {
  PumpMessages();
  ThreadContext& ctx = CurrentThreadContext();
  // After a Cancel the dialog is gone and the step goes nowhere.
  if (ctx.progressWindow == nullptr) return 0;
  os::SendDlgItemMessageW(ctx.progressWindow, os::kProgressBarId, os::kPbmStepIt, 0, 0);
  return 1;
}

int ProgressClose() {
  ThreadContext& ctx = CurrentThreadContext();
  if (ctx.progressWindow == nullptr) return 0;
  ReenableOwner();
  os::DestroyWindow(ctx.progressWindow);
  ctx.progressWindow = nullptr;
  return 1;
}

void PumpMessages() {
  ThreadContext& ctx = CurrentThreadContext();
  // Every message of the thread is taken, WM_QUIT included: the dialog gets its
  // own, the host's windows theirs. progressWindow is read again each time
  // because a Cancel among the messages closes the dialog.
  while (os::PumpOneMessage(ctx.progressWindow)) {
  }
}

void ReenableOwner() {
  ThreadContext& ctx = CurrentThreadContext();
  if (ctx.ownerDisabled == 1 && ctx.ownerWindow != nullptr) os::EnableWindow(ctx.ownerWindow, true);
  ctx.ownerDisabled = 0;
}

}  // namespace rx
