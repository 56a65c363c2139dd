// The window half of the host API (rastellox/platform_windows.h).
#include <algorithm>
#include <string>

#include "frame/export_guard.h"
#include "platform/posix/window_model.h"

using rx::wm::ToHandle;
using rx::wm::ToId;
using rx::wm::WindowId;

namespace {

// Copies as much as fits and always ends it with a null. "Cancel" with capacity 4 gives "Can", the
// terminator and a return of 3; capacity 1 writes just the terminator and returns 0.
int CopyText(const std::u16string& source, WCHAR* out, int capacity) {
  // This has to come before the subtraction below: a capacity of 0 would give -1, which as size_t
  // is huge and would let the whole text through.
  if (out == nullptr || capacity <= 0) return 0;
  const size_t units = std::min(source.size(), static_cast<size_t>(capacity - 1));
  std::copy_n(source.begin(), units, out);
  out[units] = u'\0';
  return static_cast<int>(units);
}

}  // namespace

extern "C" {

RX_PLATFORM_API BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* controls) {
  return rx::GuardPlainExport(BOOL{FALSE}, [&]() -> BOOL {
    // The size must match exactly, and it is checked before the class bits are read.
    if (controls == nullptr || controls->dwSize != sizeof(INITCOMMONCONTROLSEX)) return FALSE;
    // Other class bits are accepted without effect, so the call still answers TRUE. Registering
    // twice is the same as once.
    if ((controls->dwICC & ICC_PROGRESS_CLASS) != 0) rx::wm::RegisterProgressClass();
    return TRUE;
  });
}

// TRUE goes to the call that ended a registration; a second call in a row gets FALSE. Bars already
// made keep working, because messages are routed by window kind, but a template with a progress
// bar can no longer be built.
RX_PLATFORM_API BOOL RxUnregisterProgressClass(void) {
  return rx::GuardPlainExport(
      BOOL{FALSE}, [&]() -> BOOL { return rx::wm::UnregisterProgressClass() ? TRUE : FALSE; });
}

RX_PLATFORM_API HWND RxCreateWindow(WNDPROC proc) {
  return rx::GuardPlainExport(HWND{nullptr},
                              [&]() -> HWND { return ToHandle(rx::wm::CreateOwnerWindow(proc)); });
}

RX_PLATFORM_API LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Of the messages passed on here, WM_CLOSE alone has an effect: it destroys the window.
  return rx::GuardPlainExport(LRESULT{0}, [&]() -> LRESULT {
    return rx::wm::DefaultWindowProcedure(ToId(window), message, wParam, lParam);
  });
}

RX_PLATFORM_API HWND CreateDialogParamW(HINSTANCE, const WCHAR* templateName, HWND parent,
                                        DLGPROC proc, LPARAM initParam) {
  return rx::GuardPlainExport(HWND{nullptr}, [&]() -> HWND {
    // The library's procedure stays null because it would be called in place of the host's.
    // WM_INITDIALOG has run by the time this returns, and a procedure that destroys its dialog
    // there makes the result null.
    return ToHandle(
        rx::wm::CreateDialogFromTemplate(templateName, ToId(parent), nullptr, proc, initParam));
  });
}

RX_PLATFORM_API BOOL DestroyWindow(HWND window) {
  // FALSE for an unknown window, one of another thread, or one already being destroyed, so a
  // second call from within WM_DESTROY does nothing.
  return rx::GuardPlainExport(
      BOOL{FALSE}, [&]() -> BOOL { return rx::wm::DestroyWindow(ToId(window)) ? TRUE : FALSE; });
}

RX_PLATFORM_API BOOL IsWindow(HWND window) {
  return rx::GuardPlainExport(BOOL{FALSE}, [&]() -> BOOL {
    rx::wm::TableLock lock;
    return lock.Find(ToId(window)) != nullptr ? TRUE : FALSE;
  });
}

RX_PLATFORM_API BOOL EnableWindow(HWND window, BOOL enable) {
  return rx::GuardPlainExport(BOOL{FALSE}, [&]() -> BOOL {
    // The result is the earlier state, not success: TRUE means the window was disabled before the
    // call.
    return rx::wm::EnableWindow(ToId(window), enable != FALSE) ? TRUE : FALSE;
  });
}

RX_PLATFORM_API BOOL IsWindowEnabled(HWND window) {
  // Reads the window's own flag alone. An enabled button in a disabled dialog gives TRUE here,
  // though its clicks are ignored.
  return rx::GuardPlainExport(
      BOOL{FALSE}, [&]() -> BOOL { return rx::wm::IsWindowEnabled(ToId(window)) ? TRUE : FALSE; });
}

RX_PLATFORM_API BOOL ShowWindow(HWND window, int command) {
  return rx::GuardPlainExport(BOOL{FALSE}, [&]() -> BOOL {
    // Every command but SW_HIDE shows the window. The result tells whether it was visible before.
    return rx::wm::ShowWindow(ToId(window), command) ? TRUE : FALSE;
  });
}

RX_PLATFORM_API BOOL IsWindowVisible(HWND window) {
  return rx::GuardPlainExport(BOOL{FALSE}, [&]() -> BOOL {
    rx::wm::TableLock lock;
    // A control whose own flag is set still counts as hidden while its dialog is hidden.
    return lock.VisibleChain(ToId(window)) ? TRUE : FALSE;
  });
}

RX_PLATFORM_API BOOL UpdateWindow(HWND window) {
  // Nothing is painted: the presenter is told again about the bars in a visible window. A hidden
  // window or one without bars also gives TRUE.
  return rx::GuardPlainExport(
      BOOL{FALSE}, [&]() -> BOOL { return rx::wm::UpdateWindow(ToId(window)) ? TRUE : FALSE; });
}

RX_PLATFORM_API HWND GetParent(HWND window) {
  return rx::GuardPlainExport(HWND{nullptr}, [&]() -> HWND {
    rx::wm::TableLock lock;
    const rx::wm::Window* w = lock.Find(ToId(window));
    // The parent is looked up too, so the host never receives a handle that has left the table.
    // For a dialog the result is its owner.
    if (w == nullptr || lock.Find(w->parent) == nullptr) return nullptr;
    return ToHandle(w->parent);
  });
}

RX_PLATFORM_API HWND GetDlgItem(HWND dialog, int itemId) {
  return rx::GuardPlainExport(HWND{nullptr}, [&]() -> HWND {
    rx::wm::TableLock lock;
    return ToHandle(lock.ChildWithId(ToId(dialog), itemId));
  });
}

RX_PLATFORM_API int GetDlgCtrlID(HWND window) {
  return rx::GuardPlainExport(0, [&]() -> int {
    rx::wm::TableLock lock;
    const rx::wm::Window* w = lock.Find(ToId(window));
    // Top-level windows have no control id and give 0. A template id of -1 comes back as 65535.
    return w == nullptr || !w->IsChild() ? 0 : w->controlId;
  });
}

RX_PLATFORM_API HWND GetFocus(void) {
  return rx::GuardPlainExport(HWND{nullptr}, [] { return ToHandle(rx::wm::GetFocus()); });
}

RX_PLATFORM_API int GetWindowTextW(HWND window, WCHAR* text, int capacity) {
  return rx::GuardPlainExport(0, [&]() -> int {
    std::u16string copy;
    {
      rx::wm::TableLock lock;
      const rx::wm::Window* w = lock.Find(ToId(window));
      // An unknown window still leaves an empty, terminated string in the caller's buffer.
      if (w == nullptr) return CopyText(u"", text, capacity);
      // Copied under the lock so that the host's buffer is written after its release.
      copy = w->text;
    }
    return CopyText(copy, text, capacity);
  });
}

RX_PLATFORM_API int GetClassNameW(HWND window, WCHAR* name, int capacity) {
  return rx::GuardPlainExport(0, [&]() -> int {
    std::u16string copy;
    {
      rx::wm::TableLock lock;
      const rx::wm::Window* w = lock.Find(ToId(window));
      // Unlike the window text, the buffer is left untouched here.
      if (w == nullptr) return 0;
      copy = w->className;
    }
    return CopyText(copy, name, capacity);
  });
}

RX_PLATFORM_API LONG_PTR GetWindowLongPtrW(HWND window, int index) {
  return rx::GuardPlainExport(LONG_PTR{0}, [&]() -> LONG_PTR {
    rx::wm::TableLock lock;
    const rx::wm::Window* w = lock.Find(ToId(window));
    if (w == nullptr) return 0;
    switch (index) {
      case GWL_STYLE:
        // The stored style lacks the visible and disabled bits, which change later and are added
        // from the live flags. A new owner window, stored as 0x00CF0000, reads 0x10CF0000 because
        // it starts visible.
        return static_cast<LONG_PTR>(w->style | (w->visible ? WS_VISIBLE : 0u) |
                                     (w->enabled ? 0u : WS_DISABLED));
      case GWL_ID:
        return w->controlId;
      case GWLP_USERDATA:
        return w->userData;
      default:
        return 0;
    }
  });
}

RX_PLATFORM_API LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value) {
  return rx::GuardPlainExport(LONG_PTR{0}, [&]() -> LONG_PTR {
    rx::wm::TableLock lock;
    rx::wm::Window* w = lock.Find(ToId(window));
    // User data is the one value that can be set. A return of 0 may mean failure or a previous
    // value of 0.
    if (w == nullptr || index != GWLP_USERDATA) return 0;
    const LONG_PTR previous = w->userData;
    w->userData = value;
    return previous;
  });
}

RX_PLATFORM_API BOOL RxGetTemplateRect(HWND window, RxTemplateRect* rect) {
  return rx::GuardPlainExport(BOOL{FALSE}, [&]() -> BOOL {
    rx::wm::TableLock lock;
    const rx::wm::Window* w = lock.Find(ToId(window));
    // Owner windows come from no template and give FALSE, with the rectangle left as it was.
    if (w == nullptr || !w->hasTemplateRect || rect == nullptr) return FALSE;
    *rect = w->templateRect;
    return TRUE;
  });
}

RX_PLATFORM_API void RxSetProgressPresenter(RXPROGRESSPRESENTER presenter, void* context) {
  rx::GuardVoidExport([&] { rx::wm::SetProgressPresenter(presenter, context); });
}

}  // extern "C"
