// The library's window functions (platform/os.h) on the posix window model.
// None of them lets an exception out: the window model allocates as it goes, and
// these are called from the library's progress loop, also while it unwinds. Out
// of memory inside reads as the failure each function already has: no dialog,
// a message not sent, no message pumped.
#include "frame/export_guard.h"
#include "platform/os.h"
#include "platform/posix/message_queue.h"
#include "platform/posix/window_model.h"

namespace rx::os {

Window CreateDialogParamW(Module, const char16_t* templateName, Window parent, DialogProc proc,
                          intptr_t param) {
  return GuardPlainExport(Window{nullptr}, [&] {
    const wm::WindowId id =
        wm::CreateDialogFromTemplate(templateName, wm::ToId(parent), proc, nullptr, param);
    return reinterpret_cast<Window>(id);
  });
}

bool DestroyWindow(Window window) {
  return GuardPlainExport(false, [&] { return wm::DestroyWindow(wm::ToId(window)); });
}

bool EnableWindow(Window window, bool enable) {
  return GuardPlainExport(false, [&] { return wm::EnableWindow(wm::ToId(window), enable); });
}

bool IsWindowEnabled(Window window) {
  return GuardPlainExport(false, [&] { return wm::IsWindowEnabled(wm::ToId(window)); });
}

bool ShowWindow(Window window, int command) {
  return GuardPlainExport(false, [&] { return wm::ShowWindow(wm::ToId(window), command); });
}

bool UpdateWindow(Window window) {
  return GuardPlainExport(false, [&] { return wm::UpdateWindow(wm::ToId(window)); });
}

intptr_t SendDlgItemMessageW(Window dialog, int itemId, uint32_t message, uintptr_t wParam,
                             intptr_t lParam) {
  return GuardPlainExport(intptr_t{0}, [&]() -> intptr_t {
    return wm::SendToItem(wm::ToId(dialog), itemId, message, wParam, lParam);
  });
}

bool PumpOneMessage(Window dialog) {
  return GuardPlainExport(false, [&] {
    MSG message{};
    if (!wm::PeekMessage(&message, wm::MessageFilter{}, true)) return false;
    if (!wm::IsDialogMessage(wm::ToId(dialog), message)) wm::Dispatch(message);
    return true;
  });
}

}  // namespace rx::os
