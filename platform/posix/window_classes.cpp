// Control classes: the progress bar class, which the host registers as it would
// the common controls, and the push button.
#include <atomic>

#include "platform/posix/window_model.h"

namespace rx::wm {
namespace {

std::atomic<bool> progressClassRegistered{false};

}  // namespace

bool RegisterProgressClass() {
  progressClassRegistered.store(true);
  return true;
}

bool UnregisterProgressClass() { return progressClassRegistered.exchange(false); }

bool ProgressClassRegistered() { return progressClassRegistered.load(); }

LRESULT ButtonProcedure(WindowId button, UINT message, WPARAM, LPARAM) {
  if (message != BM_CLICK) return 0;
  WindowId parent = 0;
  int controlId = 0;
  {
    TableLock lock;
    const Window* w = lock.Find(button);
    // A click is input: a disabled button, or one in a disabled dialog, ignores it.
    if (w == nullptr || !lock.InputEnabled(button)) return 0;
    parent = w->parent;
    controlId = w->controlId;
  }
  SendToWindow(parent, WM_COMMAND, MAKEWPARAM(controlId, BN_CLICKED),
               reinterpret_cast<LPARAM>(ToHandle(button)));
  return 0;
}

}  // namespace rx::wm
