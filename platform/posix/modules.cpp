// Module lookup and loading over the dynamic loader. A module handle is the
// loader's handle of a loaded object, as dlopen returns it; every handle a caller
// passes in is checked against the loader's list before use. The names are
// converted in C++ strings; running out of memory for one is a failed lookup
// (no exception leaves these functions), and it happens before any module is
// loaded, so no reference is left behind.
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "frame/export_guard.h"
#include "platform/os.h"
#include "platform/posix/self_module.h"
#include "platform/posix/utf.h"

namespace rx::os {

namespace {

// The absolute path of a loaded object; the program itself has an empty loader
// name and is found through /proc.
std::optional<std::string> ModulePath(Module module) {
  const auto* map = static_cast<const link_map*>(module);
  std::string name = map->l_name ? map->l_name : "";
  if (name.empty()) {
    char buffer[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return std::nullopt;
    return std::string(buffer, static_cast<size_t>(n));
  }
  if (char* resolved = realpath(name.c_str(), nullptr)) {
    name = resolved;
    std::free(resolved);
  }
  return name;
}

}  // namespace

Module GetModuleHandleW(const char16_t* name) {
  return GuardPlainExport(Module{nullptr}, [&]() -> Module {
    if (name == nullptr) {
      // The program: its handle is the loader's own entry for it, never unloaded.
      Module program = dlopen(nullptr, RTLD_LAZY);
      if (program) dlclose(program);
      return program;
    }
    const std::optional<std::string> utf8 = posix::Utf8FromUtf16(name);
    if (!utf8) return nullptr;
    // Finds an object already loaded under that name (or shared-object name) and
    // loads nothing; the reference taken to look it up is handed back at once, as
    // this function does not count one.
    Module module = dlopen(utf8->c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (module) dlclose(module);
    return module;
  });
}

uint32_t GetModuleFileNameW(Module module, char16_t* path, uint32_t capacity) {
  return GuardPlainExport(uint32_t{0}, [&]() -> uint32_t {
    if (path == nullptr || capacity == 0) return 0;
    if (module == nullptr) module = GetModuleHandleW(nullptr);
    if (!posix::IsLoadedModule(module)) return 0;
    const std::optional<std::string> utf8 = ModulePath(module);
    if (!utf8) return 0;
    const std::optional<std::u16string> wide = posix::Utf16FromUtf8(*utf8);
    if (!wide) return 0;
    // As on Windows: the length without the terminator when it fits; otherwise
    // capacity - 1 units, the terminator, and `capacity` as the result.
    if (wide->size() < capacity) {
      std::memcpy(path, wide->data(), wide->size() * sizeof(char16_t));
      path[wide->size()] = 0;
      return static_cast<uint32_t>(wide->size());
    }
    std::memcpy(path, wide->data(), (capacity - 1) * sizeof(char16_t));
    path[capacity - 1] = 0;
    return capacity;
  });
}

Module LoadLibraryW(const char16_t* path) {
  return GuardPlainExport(Module{nullptr}, [&]() -> Module {
    if (path == nullptr) return nullptr;
    const std::optional<std::string> utf8 = posix::Utf8FromUtf16(path);
    if (!utf8) return nullptr;
    return dlopen(utf8->c_str(), RTLD_NOW | RTLD_LOCAL);
  });
}

Proc GetProcAddress(Module module, const char* name) {
  if (name == nullptr || !posix::IsLoadedModule(module)) return nullptr;
  void* symbol = dlsym(module, name);
  Proc proc = nullptr;
  static_assert(sizeof proc == sizeof symbol);
  std::memcpy(&proc, &symbol, sizeof proc);  // object to function pointer, as POSIX allows
  return proc;
}

bool FreeLibrary(Module module) { return posix::IsLoadedModule(module) && dlclose(module) == 0; }

// The SONAME, under which the loader knows the library whatever its file is called
// and whether or not the unversioned development link is installed.
#ifndef RX_SONAME_MAJOR
#error "RX_SONAME_MAJOR comes from the project version in CMakeLists.txt"
#endif
#define RX_SONAME_TEXT_(major) "librastellox.so." #major
#define RX_SONAME_TEXT(major) RX_SONAME_TEXT_(major)
const char16_t* LibraryFileName() { return u"" RX_SONAME_TEXT(RX_SONAME_MAJOR); }
const char16_t* ProviderFileName() { return u"libPanelkitx.so"; }

}  // namespace rx::os
