// Rastellox.dll opened at run time, as a host that loads it by path does.
#pragma once

#include <windows.h>

#include <string>

namespace rxwin {

// The DLL beside this program (every test program and the DLL share one folder).
inline std::wstring LibraryPath() {
  wchar_t path[MAX_PATH];
  DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path, length);
  folder.resize(folder.find_last_of(L"\\/") + 1);
  return folder + L"Rastellox.dll";
}

// Loads the DLL for its lifetime.
class LoadedLibrary {
 public:
  LoadedLibrary() : module_(LoadLibraryW(LibraryPath().c_str())) {}
  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;
  ~LoadedLibrary() {
    if (module_) FreeLibrary(module_);
  }
  HMODULE get() const { return module_; }

  template <typename Fn>
  Fn Proc(const char* name) const {
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(module_, name)));
  }

 private:
  HMODULE module_;
};

}  // namespace rxwin
