// The DLL's entry point. The mingw run-time start-up code (DllMainCRTStartup)
// initialises the C and C++ run time and then calls this DllMain; the library's
// own handler does the rest.
//
// Built into Rastellox.dll only (see cmake/WindowsLibrary.cmake): programs that
// link the library's objects directly receive the notifications another way.
#include <windows.h>

#include "frame/entry.h"

static_assert(rx::kProcessAttach == DLL_PROCESS_ATTACH && rx::kProcessDetach == DLL_PROCESS_DETACH &&
              rx::kThreadAttach == DLL_THREAD_ATTACH && rx::kThreadDetach == DLL_THREAD_DETACH);

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  return rx::DllMain(instance, reason, reserved) != 0 ? TRUE : FALSE;
}
