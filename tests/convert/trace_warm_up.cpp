// GoogleTest keeps each thread's scoped traces in thread-local storage; on
// Windows it starts a watcher thread the first time a thread uses it, and the
// library makes its per-thread record for that thread when it attaches: one
// block that appears a little later, while a test may be counting blocks. Start
// that thread, and wait for its record, before any test runs.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>

#include "rastellox/platform_memory.h"

namespace {

class TraceWatcherWarmUp : public ::testing::Environment {
 public:
  void SetUp() override {
    const size_t before = RxLiveBlockCount();
    { SCOPED_TRACE("warm-up"); }
    for (int i = 0; i < 200 && RxLiveBlockCount() == before; ++i) Sleep(5);
  }
};

const ::testing::Environment* const kWarmUp =
    ::testing::AddGlobalTestEnvironment(new TraceWatcherWarmUp);

}  // namespace
#endif
