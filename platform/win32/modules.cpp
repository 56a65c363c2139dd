// Module lookup and loading.
#include <windows.h>

#include "platform/os.h"
#include "platform/win32/wide.h"

namespace rx::os {

using win32::Wide;

Module GetModuleHandleW(const char16_t* name) { return ::GetModuleHandleW(Wide(name)); }

uint32_t GetModuleFileNameW(Module module, char16_t* path, uint32_t capacity) {
  return ::GetModuleFileNameW(static_cast<HMODULE>(module), Wide(path), capacity);
}

Module LoadLibraryW(const char16_t* path) { return ::LoadLibraryW(Wide(path)); }

Proc GetProcAddress(Module module, const char* name) {
  // FARPROC and Proc are both "some function": the caller casts to the real type.
  return reinterpret_cast<Proc>(::GetProcAddress(static_cast<HMODULE>(module), name));
}

bool FreeLibrary(Module module) { return ::FreeLibrary(static_cast<HMODULE>(module)) != FALSE; }

const char16_t* LibraryFileName() { return u"Rastellox.dll"; }

const char16_t* ProviderFileName() { return u"Panelkitx.dll"; }

}  // namespace rx::os
