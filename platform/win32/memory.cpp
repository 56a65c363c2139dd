// Global memory blocks: the system's own GlobalAlloc family.
#include <windows.h>

#include "platform/os.h"

namespace rx::os {

Handle GlobalAlloc(uint32_t flags, size_t bytes) { return ::GlobalAlloc(flags, bytes); }

// The system's blocks are not reused by the library, so there is nothing to save.
Handle GlobalAllocForOverwrite(uint32_t flags, size_t bytes) { return ::GlobalAlloc(flags, bytes); }

void* GlobalLock(Handle block) { return ::GlobalLock(block); }

bool GlobalUnlock(Handle block) { return ::GlobalUnlock(block) != FALSE; }

Handle GlobalFree(Handle block) { return ::GlobalFree(block); }

size_t GlobalSize(Handle block) { return ::GlobalSize(block); }

}  // namespace rx::os
