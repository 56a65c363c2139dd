// Tells the library when it is loaded into a process and unloaded from it, as the
// Windows loader does through the DLL entry point. The shared object runs these at
// dlopen / dlclose (or program start and exit); a program that links the library's
// objects directly runs them at its own start and exit.
#include "frame/entry.h"
#include "platform/posix/self_module.h"
#include "platform/posix/teardown.h"

namespace rx {
int DllMain(os::Module instance, uint32_t reason, void* reserved) __attribute__((weak));
}  // namespace rx

namespace {

// Priority 101 runs these before ordinary static initialisers and after ordinary
// destructors, so code that calls the library from either finds it attached.
__attribute__((constructor(101))) void OnLibraryLoad() {
  if (&rx::DllMain != nullptr) {
    rx::DllMain(rx::os::posix::SelfModule(), rx::kProcessAttach, nullptr);
  }
}

__attribute__((destructor(101))) void OnLibraryUnload() {
  if (&rx::DllMain != nullptr) {
    rx::DllMain(rx::os::posix::SelfModule(), rx::kProcessDetach, nullptr);
  }
  // A host that unloads the library with nothing of it left gets all its memory
  // back; a block still held keeps the tables alive.
  rx::os::posix::ReleaseBlockRegistryIfEmpty();
  rx::os::posix::ReleaseFileTableIfEmpty();
}

}  // namespace
