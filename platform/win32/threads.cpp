// Thread-local storage and process facts.
#include <windows.h>

#include "platform/os.h"

static_assert(rx::os::kTlsOutOfIndexes == TLS_OUT_OF_INDEXES);

namespace rx::os {

uint32_t TlsAlloc() { return ::TlsAlloc(); }

void* TlsGetValue(uint32_t index) { return ::TlsGetValue(index); }

bool TlsSetValue(uint32_t index, void* value) { return ::TlsSetValue(index, value) != FALSE; }

bool TlsFree(uint32_t index) { return ::TlsFree(index) != FALSE; }

uint32_t GetVersion() { return ::GetVersion(); }

void ExitThread(uint32_t exitCode) {
  ::ExitThread(exitCode);
  // The system's ExitThread does not come back to its caller, so control cannot reach this point;
  // the builtin tells the compiler that no path falls off the end here.
  __builtin_unreachable();
}

}  // namespace rx::os
