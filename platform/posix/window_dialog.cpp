// Modeless dialogs built from the library's templates, their default handling,
// and the dialog manager's keyboard interface (IsDialogMessageW).
#include <optional>
#include <string_view>

#include "platform/posix/window_model.h"
#include "platform/posix/window_template.h"

namespace rx::wm {
namespace {

constexpr std::u16string_view kDialogClass = u"#32770";

// The window kind behind a template's class name; none for a class that is not
// registered (the progress bar until the host registers it) or not known at all.
std::optional<WindowKind> KindOfClass(std::u16string_view name) {
  if (name == u"Button") return WindowKind::kButton;
  if (name == u"Static") return WindowKind::kStatic;
  if (name == PROGRESS_CLASSW && ProgressClassRegistered()) return WindowKind::kProgressBar;
  return std::nullopt;
}

LRESULT CallDialogProcedure(WindowId dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  os::DialogProc proc = nullptr;
  DLGPROC hostProc = nullptr;
  {
    TableLock lock;
    const Window* w = lock.Find(dialog);
    if (w == nullptr) return 0;
    proc = w->dialogProc;
    hostProc = w->hostDialogProc;
  }
  if (proc != nullptr) return proc(reinterpret_cast<os::Window>(dialog), message, wParam, lParam);
  if (hostProc != nullptr) return hostProc(ToHandle(dialog), message, wParam, lParam);
  return 0;
}

// Sends WM_COMMAND for the dialog's button `id` as a press of it would, unless
// that button exists and is disabled (a dialog without it still gets the command).
void SendButtonCommand(WindowId dialog, int id) {
  WindowId button = 0;
  {
    TableLock lock;
    button = lock.ChildWithId(dialog, id);
    if (button != 0 && !lock.Find(button)->enabled) return;
  }
  SendToWindow(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
               reinterpret_cast<LPARAM>(ToHandle(button)));
}

}  // namespace

WindowId CreateDialogFromTemplate(const char16_t* templateName, WindowId parent,
                                  os::DialogProc proc, DLGPROC hostProc, LPARAM initParam) {
  const DialogTemplate* t = FindDialogTemplate(templateName);
  if (t == nullptr) return 0;
  std::vector<WindowKind> kinds;
  for (const ControlTemplate& c : t->controls) {
    std::optional<WindowKind> kind = KindOfClass(c.className);
    if (!kind) return 0;
    kinds.push_back(*kind);
  }
  WindowId owner = 0;
  if (parent != 0) {
    TableLock lock;
    // A dialog is owned by a top-level window, even when given a control.
    owner = lock.TopLevelOf(parent);
    if (owner == 0) return 0;
  }

  Window dialog;
  dialog.kind = WindowKind::kDialog;
  dialog.parent = owner;
  dialog.style = t->style & ~(WS_VISIBLE | WS_DISABLED);
  dialog.className = kDialogClass;
  dialog.hasTemplateRect = true;
  dialog.templateRect = t->rect;
  dialog.enabled = (t->style & WS_DISABLED) == 0;
  dialog.dialogProc = proc;
  dialog.hostDialogProc = hostProc;
  const WindowId id = AddWindow(std::move(dialog));
  // A dialog that runs out of memory while its controls are made or it is
  // initialised is destroyed again, and the caller hears that none was made.
  try {
    WindowId firstTabStop = 0;
    for (size_t i = 0; i < t->controls.size(); ++i) {
      const ControlTemplate& c = t->controls[i];
      Window control;
      control.kind = kinds[i];
      control.parent = id;
      control.style = c.style & ~(WS_VISIBLE | WS_DISABLED);
      // A classic template holds control ids in 16 bits: -1 reads back as 0xFFFF.
      control.controlId = static_cast<uint16_t>(c.id);
      control.className = c.className;
      control.text = c.text;
      control.hasTemplateRect = true;
      control.templateRect = c.rect;
      control.enabled = (c.style & WS_DISABLED) == 0;
      control.visible = (c.style & WS_VISIBLE) != 0;
      const WindowId controlId = AddWindow(std::move(control));
      if (firstTabStop == 0 && (c.style & WS_TABSTOP) != 0 && (c.style & WS_DISABLED) == 0) {
        firstTabStop = controlId;
      }
      if (kinds[i] == WindowKind::kProgressBar) NotifyProgress(controlId, RX_PROGRESS_CREATED);
    }

    const LRESULT focus = CallDialogProcedure(
        id, WM_INITDIALOG, reinterpret_cast<WPARAM>(ToHandle(firstTabStop)), initParam);
    // The procedure may have destroyed the dialog while initialising it.
    if (!OwnedByCallingThread(id)) return 0;
    if (focus != 0 && firstTabStop != 0) SetFocus(firstTabStop);
    if ((t->style & WS_VISIBLE) != 0) ShowWindow(id, SW_SHOW);
    return id;
  } catch (...) {
    DestroyWindow(id);
    return 0;
  }
}

LRESULT DialogProcedure(WindowId dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  const LRESULT result = CallDialogProcedure(dialog, message, wParam, lParam);
  // Closing a dialog means pressing its Cancel button.
  if (result == 0 && message == WM_CLOSE) SendButtonCommand(dialog, IDCANCEL);
  return result;
}

bool IsDialogMessage(WindowId dialog, const MSG& message) {
  const WindowId target = ToId(message.hwnd);
  {
    TableLock lock;
    if (lock.Find(dialog) == nullptr || !lock.Within(target, dialog)) return false;
    // Input for a disabled dialog is taken and dropped.
    if (IsInputMessage(message.message) && !lock.InputEnabled(target)) return true;
  }
  if (message.message == WM_KEYDOWN && message.wParam == VK_ESCAPE) {
    SendButtonCommand(dialog, IDCANCEL);
  } else if (message.message == WM_KEYDOWN && message.wParam == VK_RETURN) {
    SendButtonCommand(dialog, IDOK);
  } else {
    Dispatch(message);
  }
  return true;
}

}  // namespace rx::wm
