// Which loaded object this code lives in, and whether a module handle names a
// loaded object. Module handles on this backend are the loader's own handles (the
// values dlopen returns), so one handle serves GetProcAddress, GetModuleFileNameW
// and FreeLibrary alike.
#pragma once

#include "platform/os.h"

namespace rx::os::posix {

// The shared object holding the library's code, or the program when the library's
// objects are linked straight into it.
Module SelfModule();

// Whether `module` is one of the objects loaded now. Never dereferences it.
bool IsLoadedModule(Module module);

}  // namespace rx::os::posix
