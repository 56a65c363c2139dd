// Process facts: the platform version and ending the calling thread.
#include <pthread.h>

#include <cstdint>

#include "platform/os.h"

namespace rx::os {

// Major version in the low byte, minor in the next, build in the high word. Bit 31
// is the only part the library reads, and it is clear: this platform never behaves
// like the old consumer Windows family, whose loader could notify a library twice.
uint32_t GetVersion() {
  constexpr uint32_t kMajor = 6, kMinor = 2, kBuild = 9200;
  return kMajor | kMinor << 8 | kBuild << 16;
}

void ExitThread(uint32_t exitCode) {
  pthread_exit(reinterpret_cast<void*>(static_cast<uintptr_t>(exitCode)));
}

}  // namespace rx::os
