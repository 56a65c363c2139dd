// Dialogs, window state and the message pump.
#include <windows.h>

#include "platform/os.h"
#include "platform/win32/wide.h"

namespace rx::os {

static_assert(kWmInitDialog == WM_INITDIALOG && kWmCommand == WM_COMMAND && kIdCancel == IDCANCEL);
static_assert(kWmUser == WM_USER && kSwShow == SW_SHOW);
// DialogProc and DLGPROC take and return the same machine types (pointer, 32-bit
// message, pointer-sized parameters), so one is called exactly like the other.
static_assert(sizeof(uint32_t) == sizeof(UINT) && sizeof(uintptr_t) == sizeof(WPARAM) &&
              sizeof(intptr_t) == sizeof(LPARAM) && sizeof(intptr_t) == sizeof(INT_PTR));

namespace {
HWND Hwnd(Window window) { return static_cast<HWND>(window); }
}  // namespace

Window CreateDialogParamW(Module instance, const char16_t* templateName, Window parent,
                          DialogProc proc, intptr_t param) {
  // Through void(*)(), the one function pointer type that converts without a
  // signature warning.
  auto dialogProc = reinterpret_cast<DLGPROC>(reinterpret_cast<void (*)()>(proc));
  return ::CreateDialogParamW(static_cast<HINSTANCE>(instance), win32::Wide(templateName),
                              Hwnd(parent), dialogProc, param);
}

bool DestroyWindow(Window window) { return ::DestroyWindow(Hwnd(window)) != FALSE; }

bool EnableWindow(Window window, bool enable) {
  return ::EnableWindow(Hwnd(window), enable ? TRUE : FALSE) != FALSE;
}

bool IsWindowEnabled(Window window) { return ::IsWindowEnabled(Hwnd(window)) != FALSE; }

bool ShowWindow(Window window, int command) { return ::ShowWindow(Hwnd(window), command) != FALSE; }

bool UpdateWindow(Window window) { return ::UpdateWindow(Hwnd(window)) != FALSE; }

intptr_t SendDlgItemMessageW(Window dialog, int itemId, uint32_t message, uintptr_t wParam,
                             intptr_t lParam) {
  return ::SendDlgItemMessageW(Hwnd(dialog), itemId, message, wParam, lParam);
}

bool PumpOneMessage(Window dialog) {
  MSG message;
  if (!::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) return false;
  if (!::IsDialogMessageW(Hwnd(dialog), &message)) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  return true;
}

}  // namespace rx::os
