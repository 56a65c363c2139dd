// The shared object loaded and unloaded at run time, as a host would: the loading
// thread gets its record at load, a thread that was already running gets a
// zero-filled one on its first call, and nothing is left behind.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

namespace {

template <typename Fn>
Fn Symbol(void* library, const char* name) {
  void* symbol = dlsym(library, name);
  EXPECT_NE(symbol, nullptr) << name;
  return reinterpret_cast<Fn>(symbol);
}

TEST(LoadedLibrary, ThreadRunningBeforeTheLoadGetsAZeroRecordOnFirstCall) {
  std::mutex mutex;
  std::condition_variable changed;
  bool loaded = false;
  uint32_t (*getLastError)() = nullptr;
  size_t (*liveBlocks)() = nullptr;
  uint32_t errorSeen = 0xDEAD;
  size_t liveBeforeCall = 0, liveAfterCall = 0;

  std::thread early([&] {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return loaded; });
    liveBeforeCall = liveBlocks();
    errorSeen = getLastError();
    liveAfterCall = liveBlocks();
  });

  void* library = dlopen(RX_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  getLastError = Symbol<uint32_t (*)()>(library, "GetLastColorConvertError");
  liveBlocks = Symbol<size_t (*)()>(library, "RxLiveBlockCount");
  ASSERT_TRUE(getLastError && liveBlocks);

  const size_t afterLoad = liveBlocks();
  EXPECT_GE(afterLoad, 1u) << "the loading thread's record";
  EXPECT_EQ(getLastError(), 0u);
  EXPECT_EQ(liveBlocks(), afterLoad) << "which already existed";

  {
    std::lock_guard<std::mutex> lock(mutex);
    loaded = true;
  }
  changed.notify_all();
  early.join();
  EXPECT_EQ(errorSeen, 0u);
  EXPECT_EQ(liveAfterCall, liveBeforeCall + 1) << "the first call made the record";
  EXPECT_EQ(liveBlocks(), afterLoad) << "freed when the thread ended";

  EXPECT_EQ(dlclose(library), 0);
}

}  // namespace
