// The library's window functions (platform/os.h) on the posix window model.
#include "platform/os.h"
#include "platform/posix/message_queue.h"
#include "platform/posix/window_model.h"

namespace rx::os {

Window CreateDialogParamW(Module, const char16_t* templateName, Window parent, DialogProc proc,
                          intptr_t param) {
  const wm::WindowId id =
      wm::CreateDialogFromTemplate(templateName, wm::ToId(parent), proc, nullptr, param);
  return reinterpret_cast<Window>(id);
}

bool DestroyWindow(Window window) { return wm::DestroyWindow(wm::ToId(window)); }

bool EnableWindow(Window window, bool enable) { return wm::EnableWindow(wm::ToId(window), enable); }

bool IsWindowEnabled(Window window) { return wm::IsWindowEnabled(wm::ToId(window)); }

bool ShowWindow(Window window, int command) { return wm::ShowWindow(wm::ToId(window), command); }

bool UpdateWindow(Window window) { return wm::UpdateWindow(wm::ToId(window)); }

intptr_t SendDlgItemMessageW(Window dialog, int itemId, uint32_t message, uintptr_t wParam,
                             intptr_t lParam) {
  return wm::SendToItem(wm::ToId(dialog), itemId, message, wParam, lParam);
}

bool PumpOneMessage(Window dialog) {
  MSG message{};
  if (!wm::PeekMessage(&message, wm::MessageFilter{}, true)) return false;
  if (!wm::IsDialogMessage(wm::ToId(dialog), message)) wm::Dispatch(message);
  return true;
}

}  // namespace rx::os
