// The progress dialog with its Cancel button, and the loop protocol every long
// operation follows. All state lives in the calling thread's ThreadContext.
#pragma once

#include <cstdint>

#include "frame/thread_context.h"
#include "platform/os.h"

namespace rx {

// Opens the modeless "PROGRESSDLG" dialog owned by `owner` (which is disabled
// while the dialog is open, unless it already was). 1 when open, 0 when the dialog
// could not be created.
int ProgressOpen(os::Window owner, int32_t total, int32_t step);
// Pumps the thread's messages, then advances the bar by one increment.
int ProgressStep();
// 1 if it closed an open dialog, 0 if none was open.
int ProgressClose();
intptr_t ProgressDialogProc(os::Window dialog, uint32_t message, uintptr_t wParam,
                            intptr_t lParam);
void PumpMessages();
void ReenableOwner();

// The loop protocol, written once. Typical use:
//
//   ProgressLoop loop(ctx, showProgress, owner);
//   if (!loop.Open(n + 1, 1500)) { ...fail... }
//   for (int32_t i = 0; i < n; ++i) {
//     if (!loop.Continue(i)) break;   // cancel check, then a tick every step
//     ...work...
//   }
//   loop.Close();
//   if (loop.Cancelled()) { ...discard the result... }
class ProgressLoop {
 public:
  ProgressLoop(ThreadContext& ctx, bool show, os::Window owner)
      : ctx_(ctx), show_(show), owner_(owner) {}
  ProgressLoop(const ProgressLoop&) = delete;
  ProgressLoop& operator=(const ProgressLoop&) = delete;
  ~ProgressLoop() { Close(); }

  // Opens the dialog when progress is shown; false when that failed.
  bool Open(int32_t total, int32_t step) {
    if (!show_) return true;
    opened_ = ProgressOpen(owner_, total, step) != 0;
    return opened_;
  }
  // Top of iteration i: false when the user has cancelled (stop the loop);
  // otherwise ticks the bar when i is a multiple of the step.
  bool Continue(int64_t i) {
    if (ctx_.cancelled) return false;
    Tick(i);
    return true;
  }
  // Just the tick, for loops that check for cancel elsewhere.
  void Tick(int64_t i) {
    if (show_ && ctx_.progressWindow != nullptr && i % ctx_.progressStep == 0) ProgressStep();
  }
  bool CancelRequested() const { return ctx_.cancelled != 0; }
  void Close() {
    if (opened_) ProgressClose();
    opened_ = false;
  }
  bool Cancelled() const { return ctx_.cancelled != 0; }
  bool shown() const { return show_; }

 private:
  ThreadContext& ctx_;
  bool show_;
  os::Window owner_;
  bool opened_ = false;
};

}  // namespace rx
