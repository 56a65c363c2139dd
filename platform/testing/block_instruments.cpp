// The C names of the block instruments, for test programs only: linked into test
// programs beside the library's objects and into the test-only build of the
// shared object, never into the installed library.
#include "platform/testing/block_instruments.h"

#include "platform/testing/block_controls.h"

extern "C" {

size_t RxLiveBlockCount(void) { return rx::os::testing::LiveBlockCount(); }
void RxFailAllocation(unsigned n, int persistent) {
  rx::os::testing::FailAllocation(n, persistent != 0);
}
void RxFailLock(unsigned n, int persistent) { rx::os::testing::FailLock(n, persistent != 0); }
unsigned RxAllocationCount(void) { return rx::os::testing::AllocationCount(); }
unsigned RxLockCount(void) { return rx::os::testing::LockCount(); }

}  // extern "C"
