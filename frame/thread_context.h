// The calling thread's record: its two status words and the state of its progress
// dialog. One record per thread that has touched the library, kept in
// thread-local storage; created at thread attach or on first use.
#pragma once

#include <cstdint>

#include "platform/os.h"

namespace rx {

struct ThreadContext {
  uint32_t lastFilterError;   // brightness/contrast and the dither exports
  uint32_t lastColorError;    // what GetLastColorConvertError returns
  os::Window progressWindow;  // the open progress dialog, or null
  uint32_t cancelled;         // 1 once the user pressed Cancel
  uint32_t ownerDisabled;     // 1 while the progress dialog keeps its owner disabled
  os::Window ownerWindow;
  int32_t progressTotal;
  int32_t progressStep;       // loop iterations per progress tick (at least 1)
  int32_t progressIncrement;  // bar advance per tick; always 1
};

// The calling thread's record, created on first use; never null. If the record
// cannot be created the thread is ended, so no operation runs without one.
ThreadContext& CurrentThreadContext();

// The module instance saved at process attach (the progress dialog's template
// lives in this module).
os::Module ModuleInstance();

}  // namespace rx
