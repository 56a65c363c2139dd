// One ThreadContext per thread: created zero-filled on first use, private to its
// thread, freed when the thread ends.
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <barrier>
#include <cstring>
#include <thread>
#include <vector>

#include "frame/thread_context.h"
#include "rastellox/rastellox.h"

namespace {

// Compares raw bytes, padding included, so it holds only if the whole record was cleared and not
// just the members a test happens to name.
bool IsAllZero(const rx::ThreadContext& context) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(&context);
  for (size_t i = 0; i < sizeof context; ++i)
    if (bytes[i] != 0) return false;
  return true;
}

// Leaves pattern-filled memory of a record's size for the allocator to hand out
// again, so that a record which was not cleared would show it.
void LeavePatternFilledMemory() {
  std::vector<HGLOBAL> blocks;
  // All 32 blocks are held before the first is freed, which makes them distinct; freeing each at
  // once could hand back the same block every time.
  for (int i = 0; i < 32; ++i) blocks.push_back(GlobalAlloc(GMEM_FIXED, sizeof(rx::ThreadContext)));
  for (HGLOBAL b : blocks) GlobalFree(b);
}

TEST(ThreadContext, LoadingThreadHasItsRecordFromTheStart) {
  // Also restarts the count that RxAllocationCount reports, so the 0 expected below covers only
  // the calls made from here on.
  RxFailAllocation(0, 0);
  rx::ThreadContext& context = rx::CurrentThreadContext();
  EXPECT_EQ(RxAllocationCount(), 0u) << "process attach already made the record";
  EXPECT_EQ(&rx::CurrentThreadContext(), &context);
}

TEST(ThreadContext, NewThreadGetsAZeroFilledRecordOnFirstUse) {
  LeavePatternFilledMemory();
  const size_t before = RxLiveBlockCount();
  // A new thread is needed because the one running the tests already has a record.
  std::thread([before] {
    EXPECT_EQ(GetLastColorConvertError(), 0u);
    EXPECT_EQ(RxLiveBlockCount(), before + 1) << "the first call made the record";
    rx::ThreadContext& context = rx::CurrentThreadContext();
    EXPECT_TRUE(IsAllZero(context));
    EXPECT_EQ(&rx::CurrentThreadContext(), &context) << "and every later call finds it";
    EXPECT_EQ(RxLiveBlockCount(), before + 1);
  }).join();
  EXPECT_EQ(RxLiveBlockCount(), before) << "freed when the thread ended";
}

TEST(ThreadContext, SixteenThreadsEachKeepTheirOwnStatusWords) {
  constexpr int kThreads = 16, kRounds = 50;
  std::barrier sync(kThreads);
  std::atomic<int> mismatches{0};
  std::vector<rx::ThreadContext*> records(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      rx::ThreadContext& context = rx::CurrentThreadContext();
      // Each thread writes only its own slot of a vector sized beforehand, so no lock is needed.
      records[size_t(t)] = &context;
      for (int round = 0; round < kRounds; ++round) {
        // Rounds stay below 50, so the ranges of two threads never meet: thread 3 in round 7
        // writes 3007 and 3008, while thread 4 starts at 4000.
        const auto mine = static_cast<uint32_t>(t * 1000 + round);
        context.lastColorError = mine;
        context.lastFilterError = mine + 1;
        sync.arrive_and_wait();  // every thread has written its own value
        if (GetLastColorConvertError() != mine) ++mismatches;
        if (rx::CurrentThreadContext().lastFilterError != mine + 1) ++mismatches;
        sync.arrive_and_wait();  // no one writes the next round before all have read
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(mismatches.load(), 0);
  // The barrier kept all sixteen threads alive together, so equal addresses would mean a shared
  // record, not reused memory. The records ended with their threads; the pointers may only be
  // compared.
  for (int a = 0; a < kThreads; ++a)
    for (int b = a + 1; b < kThreads; ++b) EXPECT_NE(records[size_t(a)], records[size_t(b)]);
}

TEST(ThreadContext, TwoThousandShortLivedThreadsLeaveNothingBehind) {
  const size_t before = RxLiveBlockCount();
  constexpr int kBatch = 8, kBatches = 250;
  std::atomic<int> nonZero{0};
  for (int batch = 0; batch < kBatches; ++batch) {
    std::vector<std::thread> threads;
    for (int t = 0; t < kBatch; ++t) {
      threads.emplace_back([&nonZero, t] {
        if (GetLastColorConvertError() != 0) ++nonZero;
        // Adding 1 keeps the value non-zero even for t = 0, so a later thread given this memory
        // uncleared would be counted in nonZero.
        rx::CurrentThreadContext().lastColorError = static_cast<uint32_t>(t + 1);
      });
    }
    for (auto& th : threads) th.join();
  }
  EXPECT_EQ(nonZero.load(), 0) << "a record was reused without being cleared";
  EXPECT_EQ(RxLiveBlockCount(), before);
}

struct EndedThread {
  bool returnedFromCall = false;
};

// Returning 99 sets an ordinary return apart from a thread ended inside CurrentThreadContext.
void* CallWithFailingAllocation(void* arg) {
  RxFailAllocation(1, 0);
  rx::CurrentThreadContext();
  static_cast<EndedThread*>(arg)->returnedFromCall = true;
  return reinterpret_cast<void*>(uintptr_t{99});
}

TEST(ThreadContext, ThreadWhoseRecordCannotBeMadeIsEndedWithCodeZero) {
  const size_t before = RxLiveBlockCount();
  EndedThread state;
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, nullptr, CallWithFailingAllocation, &state), 0);
  // Preset to a value neither path yields: 1234 would mean the join stored nothing, 99 that the
  // function returned, null that the thread ended with code 0.
  void* exitCode = reinterpret_cast<void*>(uintptr_t{1234});
  ASSERT_EQ(pthread_join(thread, &exitCode), 0);
  EXPECT_EQ(RxAllocationCount(), 1u) << "the record allocation was tried and failed";
  // Must follow the check above, since this call restarts the count.
  RxFailAllocation(0, 0);
  EXPECT_FALSE(state.returnedFromCall) << "no code runs without a record";
  EXPECT_EQ(exitCode, nullptr) << "ExitThread(0)";
  EXPECT_EQ(RxLiveBlockCount(), before);
}

}  // namespace
