// Reused slots and reused memory: a freed handle stays bad after its slot holds a
// new block, large blocks come back from the cache cleared as their flags say,
// the cache stays within its bounds and gives its memory back when memory runs
// short; many threads locking and unlocking one block lose no count, many
// threads making and freeing blocks (each other's too) never share a slot, and
// a thread that ends leaves its slots to the next.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/os.h"
#include "platform/posix/block_storage.h"
#include "platform/posix/teardown.h"
#include "rastellox/platform.h"
#include "tests/support/sanitizers.h"

namespace {

namespace storage = rx::os::posix::testing;
using rx::os::posix::kCacheBytes;
using rx::os::posix::kLargeBlockBytes;

constexpr size_t kMiB = size_t{1} << 20;

unsigned LockCount(HGLOBAL block) { return GlobalFlags(block) & GMEM_LOCKCOUNT; }

// The slot part of a movable handle (all but the generation).
uintptr_t SlotBits(HGLOBAL h) { return reinterpret_cast<uintptr_t>(h) & 0xFFFFFFFFu; }

bool AllBytesAre(HGLOBAL h, uint8_t value) {
  const auto* p = static_cast<const uint8_t*>(GlobalLock(h));
  if (!p) return false;
  bool all = true;
  for (size_t i = 0, n = GlobalSize(h); i < n && all; ++i) all = p[i] == value;
  GlobalUnlock(h);
  return all;
}

void Fill(HGLOBAL h, uint8_t value) {
  auto* p = static_cast<uint8_t*>(GlobalLock(h));
  ASSERT_NE(p, nullptr);
  std::memset(p, value, GlobalSize(h));
  GlobalUnlock(h);
}

class BlockReuseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rx::os::posix::DropStorageCache();
    baseline_ = RxLiveBlockCount();
  }
  void TearDown() override {
    EXPECT_EQ(RxLiveBlockCount(), baseline_) << "a block was left behind";
    rx::os::posix::DropStorageCache();
  }
  size_t baseline_ = 0;
};

TEST_F(BlockReuseTest, AFreedHandleStaysBadWhenItsSlotHoldsANewBlock) {
  for (size_t bytes : {size_t{0}, size_t{40}, 3 * kMiB}) {
    SCOPED_TRACE(bytes);
    HGLOBAL old = GlobalAlloc(GHND, bytes);
    ASSERT_NE(old, nullptr);
    if (bytes) {
      ASSERT_NE(GlobalLock(old), nullptr);  // freed while locked
    }
    ASSERT_EQ(GlobalFree(old), nullptr);
    HGLOBAL fresh = GlobalAlloc(GHND, bytes);
    ASSERT_NE(fresh, nullptr);
    ASSERT_EQ(SlotBits(fresh), SlotBits(old)) << "the slot is reused (what this test is about)";
    EXPECT_NE(fresh, old);

    EXPECT_EQ(GlobalLock(old), nullptr);
    EXPECT_FALSE(GlobalUnlock(old));
    EXPECT_EQ(GlobalSize(old), 0u);
    EXPECT_EQ(GlobalFlags(old), GMEM_INVALID_HANDLE);
    EXPECT_EQ(GlobalFree(old), old) << "a stale handle cannot free the new block";

    EXPECT_EQ(GlobalSize(fresh), bytes);
    EXPECT_EQ(LockCount(fresh), 0u) << "the old block's lock is not inherited";
    if (bytes) {
      EXPECT_NE(GlobalLock(fresh), nullptr);
      EXPECT_FALSE(GlobalUnlock(fresh));
    }
    EXPECT_EQ(GlobalFree(fresh), nullptr);
  }
}

TEST_F(BlockReuseTest, LargeBlocksComeBackClearedAsTheirFlagsSay) {
  const size_t bytes = 5 * kMiB + 3;
  HGLOBAL first = GlobalAlloc(GHND, bytes);
  ASSERT_NE(first, nullptr);
  auto* firstData = static_cast<uint8_t*>(GlobalLock(first));
  ASSERT_NE(firstData, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(firstData) % (2 * kMiB), 0u)
      << "a large block starts on a huge-page boundary";
  GlobalUnlock(first);
  Fill(first, 0xAB);
  GlobalFree(first);
  EXPECT_GT(storage::CachedStorageBytes(), bytes);

  struct Case {
    uint32_t flags;
    size_t bytes;
    uint8_t expected;
  };
  for (const Case& c : {Case{GHND, bytes, 0x00}, Case{GMEM_MOVEABLE, bytes - 1, 0xCD},
                        Case{GPTR, bytes + 1, 0x00}, Case{GMEM_FIXED, bytes, 0xCD}}) {
    SCOPED_TRACE(testing::Message() << "flags " << c.flags << ", " << c.bytes << " bytes");
    HGLOBAL h = GlobalAlloc(c.flags, c.bytes);
    ASSERT_NE(h, nullptr);
    auto* data = static_cast<uint8_t*>(GlobalLock(h));
    EXPECT_EQ(data, firstData) << "the cached block is handed out again";
    GlobalUnlock(h);
    EXPECT_EQ(GlobalSize(h), c.bytes) << "the size asked, not the mapping's";
    EXPECT_TRUE(AllBytesAre(h, c.expected));
    Fill(h, 0xAB);
    GlobalFree(h);
  }

  // A block the library will overwrite keeps the old bytes; the test fill shows
  // it is the one that skips the clearing.
  HGLOBAL kept(rx::os::GlobalAllocForOverwrite(GHND, bytes));
  EXPECT_TRUE(AllBytesAre(kept, 0xAB));
  GlobalFree(kept);
  storage::SetOverwriteFill(0x5A);
  HGLOBAL filled(rx::os::GlobalAllocForOverwrite(GHND, bytes));
  storage::SetOverwriteFill(-1);
  EXPECT_TRUE(AllBytesAre(filled, 0x5A));
  GlobalFree(filled);
}

TEST_F(BlockReuseTest, TheCacheKeepsAFewBlocksWithinItsTotalAndSmallBlocksNever) {
  std::vector<HGLOBAL> blocks;
  for (int i = 0; i < 7; ++i) blocks.push_back(GlobalAlloc(GHND, 60 * kMiB));
  for (HGLOBAL h : blocks) ASSERT_NE(h, nullptr);
  for (HGLOBAL h : blocks) GlobalFree(h);
  EXPECT_LE(storage::CachedStorageBytes(), kCacheBytes);
  EXPECT_LE(storage::CachedStorageBytes(), rx::os::posix::kCachedBlocks * 62 * kMiB);
  EXPECT_GE(storage::CachedStorageBytes(), 3 * 60 * kMiB) << "the last ones freed are kept";

  const size_t before = storage::CachedStorageBytes();
  HGLOBAL huge = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, kCacheBytes + kMiB);
  ASSERT_NE(huge, nullptr);
  GlobalFree(huge);
  EXPECT_EQ(storage::CachedStorageBytes(), before) << "a block larger than the cache is unmapped";

  HGLOBAL small = GlobalAlloc(GHND, kLargeBlockBytes - 1);
  GlobalFree(small);
  EXPECT_EQ(storage::CachedStorageBytes(), before);

  rx::os::posix::ReleaseBlockRegistryIfEmpty();  // what unloading does
  EXPECT_EQ(storage::CachedStorageBytes(), 0u) << "the cache is dropped at unload";
}

// In a child process whose address space is capped: with the cache full of
// blocks too small for the next request, the request only fits once the cache
// has given its memory back.
TEST_F(BlockReuseTest, MemoryRunningShortEmptiesTheCacheFirst) {
#if RX_TEST_UNDER_ASAN || RX_TEST_UNDER_TSAN || RX_TEST_UNDER_MSAN
  GTEST_SKIP() << "a sanitizer's shadow memory does not fit under an address-space cap";
#else
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::vector<HGLOBAL> blocks;
    for (int i = 0; i < 4; ++i) blocks.push_back(GlobalAlloc(GHND, 50 * kMiB));
    for (HGLOBAL h : blocks) Fill(h, 1);
    for (HGLOBAL h : blocks) GlobalFree(h);
    if (storage::CachedStorageBytes() < 200 * kMiB) _exit(2);
    // Room for what the process uses now (the cache included) plus 100 MiB.
    long pages = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
      std::fclose(f);
    }
    if (pages == 0) _exit(3);
    const rlim_t cap = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + 100 * kMiB;
    const rlimit limit{cap, cap};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(4);
    HGLOBAL big = GlobalAlloc(GHND, 150 * kMiB);
    if (!big) _exit(5);
    if (storage::CachedStorageBytes() != 0) _exit(6);
    _exit(AllBytesAre(big, 0) ? 0 : 7);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "see the child's exit codes above";
#endif
}

// Lock counts are one atomic word per block: every thread's locks and unlocks
// of the same block are counted, none lost.
TEST_F(BlockReuseTest, ManyThreadsLockAndUnlockOneBlockWithoutLosingACount) {
  constexpr int kThreads = 6, kLocksEach = 40;  // 240 in all: below the 255 GlobalFlags shows
  HGLOBAL h = GlobalAlloc(GHND, 64);
  ASSERT_NE(h, nullptr);
  auto* data = static_cast<uint8_t*>(GlobalLock(h));
  ASSERT_NE(data, nullptr);
  GlobalUnlock(h);
  std::atomic<int> wrongPointers{0};
  auto run = [&](bool lock) {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&] {
        for (int i = 0; i < kLocksEach; ++i) {
          if (lock) {
            if (GlobalLock(h) != data) ++wrongPointers;
          } else {
            GlobalUnlock(h);
          }
        }
      });
    for (auto& th : threads) th.join();
  };
  run(true);
  EXPECT_EQ(LockCount(h), unsigned(kThreads * kLocksEach));
  run(false);
  EXPECT_EQ(LockCount(h), 0u);
  EXPECT_EQ(wrongPointers.load(), 0);
  GlobalFree(h);
}

// The same with locks and unlocks interleaved, as threads converting one shared
// picture make them: each thread holds two at a time on top of one held here,
// so every unlock must report the block still locked, and the count ends where
// it began.
TEST_F(BlockReuseTest, ThreadsLockingOneBlockInTurnSeeItStillLockedAtEveryUnlock) {
  constexpr int kThreads = 8, kRounds = 2000;
  constexpr size_t kBytes = 48;
  HGLOBAL h = GlobalAlloc(GHND, kBytes);
  ASSERT_NE(h, nullptr);
  void* const held = GlobalLock(h);
  ASSERT_NE(held, nullptr);
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        void* outer = GlobalLock(h);
        void* inner = GlobalLock(h);
        const bool sized = GlobalSize(h) == kBytes;
        const bool innerLeftLocked = GlobalUnlock(h) == TRUE;
        const bool outerLeftLocked = GlobalUnlock(h) == TRUE;
        if (outer != held || inner != held || !sized || !innerLeftLocked || !outerLeftLocked)
          ++failures;
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(LockCount(h), 1u);
  EXPECT_EQ(GlobalUnlock(h), FALSE);
  EXPECT_EQ(LockCount(h), 0u);
  EXPECT_EQ(GlobalFree(h), nullptr);
}

// Threads making, filling and freeing large blocks through the cache at once:
// each sees only its own bytes, and every block asked with GHND is zero.
TEST_F(BlockReuseTest, ThreadsShareTheCacheWithoutSeeingEachOthersBytes) {
  constexpr int kThreads = 4, kRounds = 12;
  std::vector<int> failures(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t, &failures] {
      for (int i = 0; i < kRounds; ++i) {
        const size_t bytes = (2 + size_t((t + i) % 3)) * kMiB + size_t(t);
        HGLOBAL h = GlobalAlloc(GHND, bytes);
        if (!h || !AllBytesAre(h, 0)) {
          ++failures[size_t(t)];
          GlobalFree(h);
          continue;
        }
        Fill(h, uint8_t(0x10 + t));
        if (!AllBytesAre(h, uint8_t(0x10 + t))) ++failures[size_t(t)];
        GlobalFree(h);
      }
    });
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[size_t(t)], 0) << "thread " << t;
}

// More threads than the registry has shards for threads to keep to themselves
// (64), all at once, make blocks, check them, lock them twice and free them, and
// hand every third one to another thread to check and free: a slot handed to two
// blocks at once shows as bytes that are not their maker's, and a freed handle
// must stay bad whichever thread's block its slot holds by then.
TEST_F(BlockReuseTest, ManyThreadsMakeLockAndFreeBlocksAndFreeEachOthers) {
  constexpr int kThreads = 72;
  constexpr int kRounds = 150;
  struct Made {
    HGLOBAL block;
    uint8_t tag;
    size_t bytes;
  };
  std::mutex handMutex;
  std::vector<Made> handed;
  std::atomic<int> ready{0};
  std::atomic<bool> go{false};
  std::vector<std::vector<std::string>> failures(kThreads);

  const auto holds = [](const Made& m) {
    if (GlobalSize(m.block) != m.bytes || LockCount(m.block) != 0) return false;
    const auto* p = static_cast<const uint8_t*>(GlobalLock(m.block));
    if (!p) return false;
    bool all = true;
    for (size_t i = 0; i < m.bytes && all; ++i) all = p[i] == m.tag;
    GlobalUnlock(m.block);
    return all;
  };
  const auto freeAndCheckStale = [](HGLOBAL h, std::vector<std::string>& fails) {
    if (GlobalFree(h) != nullptr) fails.push_back("a live block was not freed");
    if (GlobalSize(h) != 0 || GlobalLock(h) != nullptr || GlobalFree(h) != h ||
        GlobalFlags(h) != GMEM_INVALID_HANDLE)
      fails.push_back("a freed handle still works");
  };

  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      std::vector<std::string>& fails = failures[size_t(t)];
      ready.fetch_add(1);
      while (!go.load()) std::this_thread::yield();
      for (int i = 0; i < kRounds; ++i) {
        const Made m{nullptr, uint8_t(t * 3 + i), 1 + size_t(t * 31 + i * 7) % 300};
        const bool zeroed = i % 2 == 0;
        HGLOBAL h = GlobalAlloc(zeroed ? GHND : GMEM_MOVEABLE, m.bytes);
        if (!h) {
          fails.push_back("no block");
          continue;
        }
        if (zeroed && !AllBytesAre(h, 0)) fails.push_back("a GHND block is not zero");
        auto* p = static_cast<uint8_t*>(GlobalLock(h));
        if (!p || GlobalLock(h) != p || LockCount(h) != 2) fails.push_back("locks not counted");
        if (p) std::memset(p, m.tag, m.bytes);
        if (!GlobalUnlock(h) || GlobalUnlock(h) || GlobalUnlock(h))
          fails.push_back("unlocks not counted");
        Made made = m;
        made.block = h;
        if (!holds(made)) fails.push_back("a block does not hold its maker's bytes");
        Made other{};
        {
          std::lock_guard<std::mutex> guard(handMutex);
          if (i % 3 == 0) {
            handed.push_back(made);
            made.block = nullptr;
          }
          if (i % 3 == 1 && !handed.empty()) {
            other = handed.back();
            handed.pop_back();
          }
        }
        if (made.block) freeAndCheckStale(made.block, fails);
        if (other.block) {
          if (!holds(other)) fails.push_back("a handed block does not hold its maker's bytes");
          freeAndCheckStale(other.block, fails);
        }
      }
    });
  while (ready.load() < kThreads) std::this_thread::yield();
  go.store(true);
  for (auto& th : threads) th.join();
  for (const Made& m : handed) {
    EXPECT_TRUE(holds(m)) << "a handed block left to the end";
    GlobalFree(m.block);
  }
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_TRUE(failures[size_t(t)].empty())
        << "thread " << t << ": " << failures[size_t(t)].size() << " failures, the first: "
        << failures[size_t(t)].front();
  }
}

// Threads that start and end one after another, each making and freeing one
// block, keep getting the same few slots: an ending thread's free slots go to
// the next one rather than being stranded with it, so the slot table does not
// grow with every thread a host has ever run.
TEST_F(BlockReuseTest, ThreadsThatEndLeaveTheirSlotsToTheNext) {
  std::set<uintptr_t> slots;
  for (int t = 0; t < 150; ++t) {
    uintptr_t bits = 0;
    std::thread([&bits] {
      HGLOBAL h = GlobalAlloc(GHND, 16);
      bits = SlotBits(h);
      GlobalFree(h);
    }).join();
    slots.insert(bits);
  }
  EXPECT_LE(slots.size(), 2u) << "slots used by 150 threads in turn";
}

}  // namespace
