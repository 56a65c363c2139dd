// The message half of the host API (rastellox/platform_windows.h).
#include "frame/export_guard.h"
#include "platform/posix/message_queue.h"
#include "platform/posix/window_model.h"

using rx::wm::ToHandle;
using rx::wm::ToId;

extern "C" {

RX_PLATFORM_API LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return rx::GuardPlainExport(LRESULT{0}, [&]() -> LRESULT {
    return rx::wm::SendToWindow(ToId(window), message, wParam, lParam);
  });
}

RX_PLATFORM_API LRESULT SendDlgItemMessageW(HWND dialog, int itemId, UINT message,
                                            WPARAM wParam, LPARAM lParam) {
  return rx::GuardPlainExport(LRESULT{0}, [&]() -> LRESULT {
    return rx::wm::SendToItem(ToId(dialog), itemId, message, wParam, lParam);
  });
}

// FALSE covers both a window missing from the table and a queue whose thread has ended. A window
// id of 0 addresses the calling thread's own queue.
RX_PLATFORM_API BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return rx::GuardPlainExport(BOOL{FALSE}, [&]() -> BOOL {
    return rx::wm::PostMessage(ToId(window), message, wParam, lParam) ? TRUE : FALSE;
  });
}

RX_PLATFORM_API void PostQuitMessage(int exitCode) {
  rx::GuardVoidExport([&] { rx::wm::PostQuitMessage(exitCode); });
}

RX_PLATFORM_API BOOL PeekMessageW(MSG* message, HWND window, UINT first, UINT last, UINT remove) {
  return rx::GuardPlainExport(BOOL{FALSE}, [&]() -> BOOL {
    rx::wm::MessageFilter filter;
    // The null test comes first because the queue code writes through the pointer unchecked. A
    // filter window that does not exist gives the same FALSE as an empty queue.
    if (message == nullptr || !rx::wm::MakeFilter(window, first, last, &filter)) return FALSE;
    // Only the PM_REMOVE bit is looked at; other bits in the argument change nothing.
    return rx::wm::PeekMessage(message, filter, (remove & PM_REMOVE) != 0) ? TRUE : FALSE;
  });
}

RX_PLATFORM_API BOOL GetMessageW(MSG* message, HWND window, UINT first, UINT last) {
  return rx::GuardPlainExport(BOOL{-1}, [&]() -> BOOL {
    rx::wm::MessageFilter filter;
    // Errors are -1 here since 0 already means WM_QUIT, so a loop has to test for more than
    // nonzero.
    if (message == nullptr || !rx::wm::MakeFilter(window, first, last, &filter)) return -1;
    return rx::wm::GetMessage(message, filter);
  });
}

// Posts no character message and says so; the argument is not read, so null is accepted.
RX_PLATFORM_API BOOL TranslateMessage(const MSG*) { return FALSE; }

RX_PLATFORM_API LRESULT DispatchMessageW(const MSG* message) {
  return rx::GuardPlainExport(
      LRESULT{0}, [&]() -> LRESULT { return message == nullptr ? 0 : rx::wm::Dispatch(*message); });
}

RX_PLATFORM_API BOOL IsDialogMessageW(HWND dialog, MSG* message) {
  return rx::GuardPlainExport(BOOL{FALSE}, [&]() -> BOOL {
    return message != nullptr && rx::wm::IsDialogMessage(ToId(dialog), *message) ? TRUE : FALSE;
  });
}

// Only sets a flag. The cancel command is posted later, when a thread that has a dialog next peeks
// or waits for a message.
RX_PLATFORM_API void RxRequestCancel(void) {
  rx::GuardVoidExport([] { rx::wm::RequestCancel(); });
}

// Withdraws a request that no thread has delivered; a WM_COMMAND already posted stays in its
// queue.
RX_PLATFORM_API void RxClearCancelRequest(void) {
  rx::GuardVoidExport([] { rx::wm::ClearCancelRequest(); });
}

}  // extern "C"
