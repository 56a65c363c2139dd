// The DLL's entry point under the system loader: each thread gets its own
// zero-filled record, whether it was started before or after the library was
// loaded, and records are freed when threads end.
//
// A thread whose record cannot be made at its attach notification is not ended
// inside the notification (a thread ended there leaves the loader lock held, after
// which no thread can start and no module load in the process); it gets its
// record, or is ended with ExitThread(0), on its first call. The Linux build's
// tests cover that first-call path.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>

#include "block_hooks.h"
#include "loaded_library.h"
#include "platform/testing/block_instruments.h"

namespace {

using GetErrorFn = DWORD(WINAPI*)();
using GammaFn = HGLOBAL(WINAPI*)(HGLOBAL, UINT, UINT, UINT, UINT, HWND);

// A thread that runs the steps it is handed, one at a time, and stays alive
// between them so that its record persists.
class Worker {
 public:
  Worker() : thread_(CreateThread(nullptr, 0, &Worker::Main, this, 0, nullptr)) {}
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;
  ~Worker() {
    Stop();
    CloseHandle(work_);
    CloseHandle(done_);
  }

  bool started() const { return thread_ != nullptr; }
  // Runs `step` on the worker thread and waits until it is done.
  void Run(const std::function<void()>& step) {
    step_ = &step;
    SetEvent(work_);
    WaitForSingleObject(done_, INFINITE);
  }
  // Ends the thread and waits until it has gone (its detach notification included).
  void Stop() {
    if (!thread_) return;
    step_ = nullptr;
    SetEvent(work_);
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
    thread_ = nullptr;
  }

 private:
  static DWORD WINAPI Main(void* self) {
    auto* worker = static_cast<Worker*>(self);
    for (;;) {
      WaitForSingleObject(worker->work_, INFINITE);
      const std::function<void()>* step = worker->step_;
      if (!step) return 0;
      (*step)();
      SetEvent(worker->done_);
    }
  }

  // Auto-reset events; created before the thread starts.
  HANDLE work_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE done_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  const std::function<void()>* volatile step_ = nullptr;
  HANDLE thread_;
};

TEST(DllMainUnderTheLoader, ThreadsBeforeAndAfterTheLoadEachGetTheirOwnRecord) {
  Worker before;  // running before the library is loaded: no attach notification
  ASSERT_TRUE(before.started());
  before.Run([] {});  // a new thread's start-up runs later than CreateThread returns

  rxwin::LoadedLibrary library;
  ASSERT_NE(library.get(), nullptr);
  RxHookBlockFunctions(library.get());
  auto getError = library.Proc<GetErrorFn>("GetLastColorConvertError");
  auto gamma = library.Proc<GammaFn>("GammaCorrection");
  ASSERT_NE(getError, nullptr);
  ASSERT_NE(gamma, nullptr);
  const size_t live = RxLiveBlockCount();

  Worker after;  // attached by the loader: its record exists before its code runs
  ASSERT_TRUE(after.started());
  after.Run([] {});
  EXPECT_EQ(RxLiveBlockCount(), live + 1) << "the thread-attach notification made a record";

  DWORD first = 99;
  after.Run([&] { first = getError(); });
  EXPECT_EQ(first, 0u);
  EXPECT_EQ(RxLiveBlockCount(), live + 1) << "and the first call found it";

  before.Run([&] { first = getError(); });
  EXPECT_EQ(first, 0u) << "a thread from before the load starts from a zero record";
  EXPECT_EQ(RxLiveBlockCount(), live + 2) << "made on its first call";

  // A null image is an invalid argument (4), recorded for the calling thread only.
  DWORD afterStatus = 0, beforeStatus = 99;
  after.Run([&] {
    EXPECT_EQ(gamma(nullptr, 100, 100, 100, 0, nullptr), nullptr);
    afterStatus = getError();
  });
  before.Run([&] { beforeStatus = getError(); });
  EXPECT_EQ(afterStatus, 4u);
  EXPECT_EQ(beforeStatus, 0u);
  EXPECT_EQ(getError(), 0u) << "the loading thread has its own record too";

  after.Stop();
  before.Stop();
  EXPECT_EQ(RxLiveBlockCount(), live) << "both records are freed as the threads end";
}

TEST(DllMainUnderTheLoader, UnloadAndReloadStartAfresh) {
  DWORD status = 99;
  {
    rxwin::LoadedLibrary library;
    ASSERT_NE(library.get(), nullptr);
    library.Proc<GammaFn>("GammaCorrection")(nullptr, 100, 100, 100, 0, nullptr);
    EXPECT_EQ(library.Proc<GetErrorFn>("GetLastColorConvertError")(), 4u);
  }
  ASSERT_EQ(GetModuleHandleW(L"Rastellox.dll"), nullptr) << "unloaded";
  rxwin::LoadedLibrary again;
  ASSERT_NE(again.get(), nullptr);
  status = again.Proc<GetErrorFn>("GetLastColorConvertError")();
  EXPECT_EQ(status, 0u) << "the loading thread gets a new zero record";
}

}  // namespace
