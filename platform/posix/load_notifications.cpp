// Tells the library when it is loaded into a process and unloaded from it, as the
// Windows loader does through the DLL entry point. The shared object runs these at
// dlopen / dlclose (or program start and exit); a program that links the library's
// objects directly runs them at its own start and exit.
#include "platform/os.h"
#include "platform/posix/self_module.h"
#include "platform/posix/teardown.h"

namespace {

// Priority 102 runs these before ordinary static initialisers and after ordinary
// destructors, so code that calls the library from either finds it attached;
// and after the handler's registration at 101 (frame/entry.cpp), before its end.
__attribute__((constructor(102))) void OnLibraryLoad() {
  rx::os::Notify(rx::os::posix::SelfModule(), rx::os::kProcessAttach, nullptr);
}

__attribute__((destructor(102))) void OnLibraryUnload() {
  rx::os::Notify(rx::os::posix::SelfModule(), rx::os::kProcessDetach, nullptr);
  // A host that unloads the library with nothing of it left gets all its memory
  // back; a block still held keeps the tables alive.
  rx::os::posix::ReleaseBlockRegistryIfEmpty();
  rx::os::posix::ReleaseFileTableIfEmpty();
}

}  // namespace
