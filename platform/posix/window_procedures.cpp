// Delivering a message to a window: each kind of window has its procedure.
#include "platform/posix/window_model.h"

namespace rx::wm {
namespace {

constexpr UINT kKeyFirst = 0x0100;    // WM_KEYDOWN
constexpr UINT kKeyLast = 0x0109;     // WM_UNICHAR
constexpr UINT kMouseFirst = 0x0200;  // WM_MOUSEMOVE
constexpr UINT kMouseLast = 0x020E;   // WM_MOUSEHWHEEL

}  // namespace

bool IsInputMessage(UINT message) {
  return (message >= kKeyFirst && message <= kKeyLast) ||
         (message >= kMouseFirst && message <= kMouseLast);
}

LRESULT SendToWindow(WindowId id, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowKind kind;
  WNDPROC windowProc;
  {
    TableLock lock;
    const Window* w = lock.Find(id);
    // A window belongs to its thread: another thread's window is not reached.
    if (w == nullptr || w->thread != std::this_thread::get_id()) return 0;
    kind = w->kind;
    windowProc = w->windowProc;
  }
  switch (kind) {
    case WindowKind::kOwner:
      if (windowProc != nullptr) return windowProc(ToHandle(id), message, wParam, lParam);
      return DefaultWindowProcedure(id, message, wParam, lParam);
    case WindowKind::kDialog:
      return DialogProcedure(id, message, wParam, lParam);
    case WindowKind::kButton:
      return ButtonProcedure(id, message, wParam, lParam);
    case WindowKind::kProgressBar:
      return ProgressBarProcedure(id, message, wParam, lParam);
    case WindowKind::kStatic:
      return 0;
  }
  return 0;
}

LRESULT SendToItem(WindowId dialog, int itemId, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowId item = 0;
  {
    TableLock lock;
    item = lock.ChildWithId(dialog, itemId);
  }
  return SendToWindow(item, message, wParam, lParam);
}

LRESULT DefaultWindowProcedure(WindowId id, UINT message, WPARAM, LPARAM) {
  if (message == WM_CLOSE) DestroyWindow(id);
  return 0;
}

LRESULT Dispatch(const MSG& message) {
  const WindowId target = ToId(message.hwnd);
  if (target == 0) return 0;  // posted to the thread, not to a window
  if (IsInputMessage(message.message)) {
    TableLock lock;
    // A disabled window takes no keyboard or mouse input.
    if (!lock.InputEnabled(target)) return 0;
  }
  return SendToWindow(target, message.message, message.wParam, message.lParam);
}

}  // namespace rx::wm
