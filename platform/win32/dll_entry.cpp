// The DLL's entry point. The mingw run-time start-up code (DllMainCRTStartup)
// initialises the C and C++ run time (which registers the library's handler,
// frame/entry.cpp) and then calls this DllMain; the handler does the rest.
//
// Built into Rastellox.dll only (see cmake/WindowsLibrary.cmake): programs that
// link the library's objects directly receive the notifications another way.
#include <windows.h>

#include "platform/os.h"

static_assert(rx::os::kProcessAttach == DLL_PROCESS_ATTACH &&
              rx::os::kProcessDetach == DLL_PROCESS_DETACH &&
              rx::os::kThreadAttach == DLL_THREAD_ATTACH &&
              rx::os::kThreadDetach == DLL_THREAD_DETACH);

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  return rx::os::Notify(instance, reason, reserved) != 0 ? TRUE : FALSE;
}
