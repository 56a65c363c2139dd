// Thread-local storage and the notifications the backend delivers. This program
// links the platform layer without the library frame and supplies its own
// notification handler, which records what it is told.
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/os.h"

namespace {

std::atomic<int> g_processAttaches{0};
std::atomic<rx::os::Module> g_attachInstance{nullptr};
std::atomic<int> g_threadDetaches{0};
std::atomic<uint32_t> g_watchedIndex{rx::os::kTlsOutOfIndexes};
std::mutex g_seenMutex;
std::vector<void*> g_valuesSeenAtDetach;

// Stands in for the library's handler, which this program does not link.
int RecordNotification(rx::os::Module instance, uint32_t reason, void*) {
  if (reason == rx::os::kProcessAttach) {
    ++g_processAttaches;
    g_attachInstance = instance;
  } else if (reason == rx::os::kThreadDetach) {
    ++g_threadDetaches;
    std::lock_guard<std::mutex> guard(g_seenMutex);
    g_valuesSeenAtDetach.push_back(rx::os::TlsGetValue(g_watchedIndex));
  }
  return 1;
}

// Registered as the frame registers its handler: before the backend's load
// notification.
__attribute__((constructor(101))) void RegisterRecorder() {
  rx::os::SetNotificationHandler(&RecordNotification);
}

using namespace rx::os;

TEST(LoadNotification, ProcessAttachArrivesBeforeMainWithANamedInstance) {
  EXPECT_EQ(g_processAttaches.load(), 1);
  ASSERT_NE(g_attachInstance.load(), nullptr);
  char16_t path[4096];
  EXPECT_GT(GetModuleFileNameW(g_attachInstance.load(), path, 4096), 0u);
}

TEST(ThreadStorage, ValuesArePerThreadAndBadIndexesFail) {
  const uint32_t index = TlsAlloc();
  ASSERT_NE(index, kTlsOutOfIndexes);
  EXPECT_EQ(TlsGetValue(index), nullptr);
  int mine = 0, theirs = 0;
  ASSERT_TRUE(TlsSetValue(index, &mine));
  std::thread([&] {
    EXPECT_EQ(TlsGetValue(index), nullptr) << "a new thread starts empty";
    EXPECT_TRUE(TlsSetValue(index, &theirs));
    EXPECT_EQ(TlsGetValue(index), &theirs);
    TlsSetValue(index, nullptr);
  }).join();
  EXPECT_EQ(TlsGetValue(index), &mine);

  EXPECT_TRUE(TlsFree(index));
  EXPECT_FALSE(TlsFree(index)) << "freed twice";
  EXPECT_EQ(TlsGetValue(index), nullptr);
  EXPECT_FALSE(TlsSetValue(index, &mine));
  for (uint32_t bad : {kTlsOutOfIndexes, 64u, 1000u}) {
    EXPECT_EQ(TlsGetValue(bad), nullptr);
    EXPECT_FALSE(TlsSetValue(bad, &mine));
    EXPECT_FALSE(TlsFree(bad));
  }
}

TEST(ThreadStorage, RunsOutOfIndexesAndRecovers) {
  std::vector<uint32_t> taken;
  for (uint32_t index; (index = TlsAlloc()) != kTlsOutOfIndexes;) {
    taken.push_back(index);
    ASSERT_LT(taken.size(), 10000u);
  }
  EXPECT_GE(taken.size(), 8u);
  for (uint32_t index : taken) EXPECT_TRUE(TlsFree(index));
  const uint32_t again = TlsAlloc();
  EXPECT_NE(again, kTlsOutOfIndexes);
  TlsFree(again);
}

TEST(ThreadExit, ThreadHoldingAValueIsNotifiedOnceWithTheValueStillReadable) {
  const uint32_t index = TlsAlloc();
  const uint32_t other = TlsAlloc();
  ASSERT_NE(index, kTlsOutOfIndexes);
  ASSERT_NE(other, kTlsOutOfIndexes);
  g_watchedIndex = index;
  g_threadDetaches = 0;
  g_valuesSeenAtDetach.clear();

  int values[3];
  std::thread([&] { TlsSetValue(index, &values[0]); }).join();
  // Values under two indexes still make one notification.
  std::thread([&] {
    TlsSetValue(other, &values[2]);
    TlsSetValue(index, &values[1]);
  }).join();
  std::thread([] {}).join();  // holds nothing: not notified
  std::thread([&] {           // ends through pthread_exit, as ExitThread does
    TlsSetValue(index, &values[2]);
    ExitThread(0);
  }).join();

  EXPECT_EQ(g_threadDetaches.load(), 3);
  ASSERT_EQ(g_valuesSeenAtDetach.size(), 3u);
  EXPECT_EQ(g_valuesSeenAtDetach[0], &values[0]);
  EXPECT_EQ(g_valuesSeenAtDetach[1], &values[1]);
  EXPECT_EQ(g_valuesSeenAtDetach[2], &values[2]);
  g_watchedIndex = kTlsOutOfIndexes;
  TlsFree(index);
  TlsFree(other);
}

TEST(ProcessFacts, VersionHasTheTopBitClear) { EXPECT_EQ(GetVersion() & 0x80000000u, 0u); }

}  // namespace
