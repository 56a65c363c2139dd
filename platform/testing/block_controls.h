// The block layer's internal controls behind the test instruments
// (block_instruments.h). The posix block layer implements them; they are hidden
// inside the shipped library, and only the test-only objects
// (block_instruments.cpp) give them C names a test program can call.
#pragma once

#include <cstddef>

namespace rx::os::testing {

size_t LiveBlockCount();
void FailAllocation(unsigned n, bool persistent);
void FailLock(unsigned n, bool persistent);
unsigned AllocationCount();
unsigned LockCount();

}  // namespace rx::os::testing
