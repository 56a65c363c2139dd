// Load and thread notifications for test programs that link the library's
// objects directly instead of loading Rastellox.dll.
//
// The DLL gets them from the system through its DllMain. A program gets the same
// ones through a TLS callback: process attach before the program starts, thread
// attach and detach for every thread, process detach at exit. Forwarding them to
// the library's handler gives every thread its record exactly as in the DLL, with
// the program as the module that holds the dialog template.
#include <windows.h>

#include "block_hooks.h"
#include "frame/entry.h"

namespace {

void NTAPI ForwardNotification(PVOID module, DWORD reason, PVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) rx_threads_get_records = 1;
  rx::DllMain(module, reason, reserved);
}

}  // namespace

// After the run time's callbacks and the block hooks (.CRT$XLE).
extern "C" __attribute__((section(".CRT$XLF"), used))
PIMAGE_TLS_CALLBACK rx_thread_notifications_callback = ForwardNotification;
