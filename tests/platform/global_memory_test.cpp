// Global memory blocks: handle semantics, bad handles, fills, lock counts and the
// fault-injection hook that every failure-path test relies on.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "rastellox/platform.h"

namespace {

// Takes global blocks through allocating, locking, unlocking and freeing, and reads size, flags
// and lock count back between the steps. The fixture notes the number of live blocks before each
// test and expects the same number after it, so each test has to free what it made. Failure tests
// arm RxFailAllocation or RxFailLock, which act on the calls that follow, and must disarm them
// before making calls that are meant to succeed.
unsigned LockCount(HGLOBAL block) { return GlobalFlags(block) & GMEM_LOCKCOUNT; }

class BlocksTest : public ::testing::Test {
 protected:
  void SetUp() override { baseline_ = RxLiveBlockCount(); }
  void TearDown() override {
    // Injection is switched off here as well, because a failed ASSERT leaves a test early and
    // would otherwise let its armed failure reach the next test.
    RxFailAllocation(0, 0);
    RxFailLock(0, 0);
    EXPECT_EQ(RxLiveBlockCount(), baseline_) << "a block was left behind";
  }
  // Compared as a difference and not with zero, so blocks already alive before the test do not
  // matter.
  size_t baseline_ = 0;
};

TEST_F(BlocksTest, MovableBlockIsAHandleLockedToAPointerWithACount) {
  HGLOBAL h = GlobalAlloc(GHND, 100);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GlobalSize(h), 100u);
  EXPECT_EQ(RxLiveBlockCount(), baseline_ + 1);
  EXPECT_EQ(GlobalFlags(h), 0u);

  auto* p = static_cast<uint8_t*>(GlobalLock(h));
  ASSERT_NE(p, nullptr);
  EXPECT_NE(static_cast<void*>(p), h) << "a movable handle is not its pointer";
  EXPECT_EQ(LockCount(h), 1u);
  EXPECT_EQ(GlobalLock(h), p) << "a second lock yields the same bytes";
  EXPECT_EQ(LockCount(h), 2u);
  // Index 99 is the last byte of the 100 asked for; it is read back below, after the lock count
  // has been down to 0.
  p[99] = 7;

  // The result says whether the block is still locked: 2 to 1 gives TRUE, 1 to 0 gives FALSE. One
  // unlock too many gives FALSE as well, so only the count shows that it stayed at 0 and did not
  // wrap.
  EXPECT_TRUE(GlobalUnlock(h)) << "still locked once";
  EXPECT_EQ(LockCount(h), 1u);
  EXPECT_FALSE(GlobalUnlock(h)) << "unlocked now";
  EXPECT_EQ(LockCount(h), 0u);
  EXPECT_FALSE(GlobalUnlock(h)) << "a block that is not locked";
  EXPECT_EQ(LockCount(h), 0u);

  p = static_cast<uint8_t*>(GlobalLock(h));
  EXPECT_EQ(p[99], 7) << "the bytes survive unlocking";
  GlobalUnlock(h);
  EXPECT_EQ(GlobalFree(h), nullptr);
}

TEST_F(BlocksTest, FixedBlockIsItsOwnPointerAndIsNotCounted) {
  HGLOBAL h = GlobalAlloc(GPTR, 16);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GlobalLock(h), h);
  EXPECT_EQ(GlobalFlags(h), 0u);
  EXPECT_FALSE(GlobalUnlock(h));
  EXPECT_EQ(GlobalSize(h), 16u);
  // The handle of a fixed block is the address of its bytes, so it can be read without a lock.
  const auto* p = static_cast<const uint8_t*>(h);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(p[i], 0) << i;
  EXPECT_EQ(GlobalFree(h), nullptr);
}

TEST_F(BlocksTest, ZeroInitClearsAndOtherwiseAPatternFills) {
  // A pattern-filled block first, so that memory handed back and reused for the
  // zero-filled one would show a missing clear.
  for (UINT flags : {GMEM_MOVEABLE, GMEM_FIXED}) {
    HGLOBAL raw = GlobalAlloc(flags, 4096);
    ASSERT_NE(raw, nullptr);
    auto* p = static_cast<uint8_t*>(GlobalLock(raw));
    // Only a nonzero value is required of each byte here, not a particular pattern.
    for (size_t i = 0; i < 4096; ++i) ASSERT_NE(p[i], 0) << "flags " << flags << " byte " << i;
    GlobalUnlock(raw);
    GlobalFree(raw);

    HGLOBAL zero = GlobalAlloc(flags | GMEM_ZEROINIT, 4096);
    ASSERT_NE(zero, nullptr);
    p = static_cast<uint8_t*>(GlobalLock(zero));
    for (size_t i = 0; i < 4096; ++i) ASSERT_EQ(p[i], 0) << "flags " << flags << " byte " << i;
    GlobalUnlock(zero);
    GlobalFree(zero);
  }
}

TEST_F(BlocksTest, BlockOfZeroBytesExistsButCannotBeLocked) {
  for (UINT flags : {GHND, GPTR}) {
    HGLOBAL h = GlobalAlloc(flags, 0);
    ASSERT_NE(h, nullptr) << flags;
    EXPECT_EQ(GlobalSize(h), 0u);
    EXPECT_EQ(GlobalLock(h), nullptr);
    EXPECT_FALSE(GlobalUnlock(h));
    // Only the count bits are compared, because an empty movable block also reports
    // GMEM_DISCARDED, as checked after the loop.
    EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 0u);
    EXPECT_EQ(GlobalFree(h), nullptr);
  }
  HGLOBAL h = GlobalAlloc(GHND, 0);
  EXPECT_EQ(GlobalFlags(h), GMEM_DISCARDED);
  GlobalFree(h);
}

TEST_F(BlocksTest, NullFreedAndForeignHandlesFailCleanly) {
  HGLOBAL freedMovable = GlobalAlloc(GHND, 8);
  HGLOBAL freedFixed = GlobalAlloc(GPTR, 8);
  ASSERT_EQ(GlobalFree(freedMovable), nullptr);
  ASSERT_EQ(GlobalFree(freedFixed), nullptr);
  int onStack = 0;
  std::vector<uint8_t> heap(64);
  // One freed handle of each kind, a stack and a heap address that GlobalAlloc never returned, and
  // two made-up bit patterns. Each must be recognised as bad without being treated as a block.
  HGLOBAL bad[] = {freedMovable, freedFixed, &onStack, heap.data(),
                   reinterpret_cast<HGLOBAL>(uintptr_t{0x8000000000000010u}),
                   reinterpret_cast<HGLOBAL>(uintptr_t{1})};
  for (HGLOBAL h : bad) {
    SCOPED_TRACE(testing::Message() << h);
    EXPECT_EQ(GlobalLock(h), nullptr);
    EXPECT_FALSE(GlobalUnlock(h));
    EXPECT_EQ(GlobalSize(h), 0u);
    EXPECT_EQ(GlobalFlags(h), GMEM_INVALID_HANDLE);
    EXPECT_EQ(GlobalFree(h), h) << "a handle that cannot be freed comes back";
  }
  EXPECT_EQ(GlobalLock(nullptr), nullptr);
  EXPECT_FALSE(GlobalUnlock(nullptr));
  EXPECT_EQ(GlobalSize(nullptr), 0u);
  EXPECT_EQ(GlobalFlags(nullptr), GMEM_INVALID_HANDLE);
  // For null, the handle coming back and the result of a successful free are the same value.
  EXPECT_EQ(GlobalFree(nullptr), nullptr);
  EXPECT_EQ(heap[0], 0) << "foreign memory untouched";
}

TEST_F(BlocksTest, FreedHandleStaysDeadWhenNewBlocksAreMade) {
  HGLOBAL old = GlobalAlloc(GHND, 32);
  GlobalFree(old);
  std::vector<HGLOBAL> fresh;
  // All 100 blocks stay alive while the old handle is tried, so it must fail even if one of them
  // has taken its place.
  for (int i = 0; i < 100; ++i) fresh.push_back(GlobalAlloc(GHND, 32));
  for (HGLOBAL h : fresh) EXPECT_NE(h, old);
  EXPECT_EQ(GlobalLock(old), nullptr);
  for (HGLOBAL h : fresh) GlobalFree(h);
}

TEST_F(BlocksTest, FreeingALockedBlockReleasesIt) {
  HGLOBAL h = GlobalAlloc(GHND, 8);
  ASSERT_NE(GlobalLock(h), nullptr);
  // A lock does not hold off the free: it succeeds with the count at 1, and the handle is bad from
  // then on.
  EXPECT_EQ(GlobalFree(h), nullptr);
  EXPECT_EQ(GlobalFlags(h), GMEM_INVALID_HANDLE);
}

TEST_F(BlocksTest, NthAllocationFailsOnceOrFromThenOn) {
  struct Case {
    // n counts from 1, starting at the RxFailAllocation call, and 0 means no failure even with
    // persistent set. With n 3, calls 1 and 2 succeed and call 3 fails; then calls 4 to 6 succeed
    // if persistent is 0, leaving five blocks, or fail if it is 1, leaving two.
    unsigned n;
    int persistent;
    std::vector<bool> expectSuccess;  // for six allocations in a row
  };
  const Case cases[] = {
      {1, 0, {false, true, true, true, true, true}},
      {3, 0, {true, true, false, true, true, true}},
      {3, 1, {true, true, false, false, false, false}},
      {0, 1, {true, true, true, true, true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "n " << c.n << " persistent " << c.persistent);
    RxFailAllocation(c.n, c.persistent);
    std::vector<HGLOBAL> made;
    for (size_t i = 0; i < c.expectSuccess.size(); ++i) {
      // Movable and fixed blocks alternate to show that both kinds advance the same count.
      HGLOBAL h = GlobalAlloc(i % 2 ? GPTR : GHND, 10);
      EXPECT_EQ(h != nullptr, c.expectSuccess[i]) << "allocation " << i + 1;
      if (h) made.push_back(h);
    }
    EXPECT_EQ(RxAllocationCount(), c.expectSuccess.size()) << "failed calls count too";
    EXPECT_EQ(RxLiveBlockCount(), baseline_ + made.size()) << "a failed allocation leaves nothing";
    // Comes after the checks above, since this call also sets the allocation count back to 0.
    RxFailAllocation(0, 0);
    for (HGLOBAL h : made) GlobalFree(h);
  }
}

TEST_F(BlocksTest, NthLockFailsWithoutTouchingTheLockCount) {
  HGLOBAL h = GlobalAlloc(GHND, 10);
  // Of the next three locks the second fails, so RxLockCount reaches 3 calls while the block
  // itself holds only 2 locks.
  RxFailLock(2, 0);
  EXPECT_NE(GlobalLock(h), nullptr);
  EXPECT_EQ(GlobalLock(h), nullptr);
  EXPECT_EQ(LockCount(h), 1u) << "a failed lock is not counted on the block";
  EXPECT_NE(GlobalLock(h), nullptr);
  EXPECT_EQ(RxLockCount(), 3u);
  EXPECT_EQ(LockCount(h), 2u);

  // Counting starts again, so the very next lock is number 1 and fails, as do those after it; the
  // 2 locks already held stay.
  RxFailLock(1, 1);
  EXPECT_EQ(GlobalLock(h), nullptr);
  EXPECT_EQ(GlobalLock(h), nullptr);
  EXPECT_EQ(LockCount(h), 2u);
  RxFailLock(0, 0);
  GlobalUnlock(h);
  GlobalUnlock(h);
  EXPECT_EQ(LockCount(h), 0u);
  GlobalFree(h);
}

TEST_F(BlocksTest, EveryFailCallRestartsBothCounts) {
  HGLOBAL h = GlobalAlloc(GHND, 10);
  // Together with the allocation above, this makes both counts nonzero, so the zeros read below
  // come from the reset.
  GlobalLock(h);
  GlobalUnlock(h);
  RxFailAllocation(0, 0);
  EXPECT_EQ(RxAllocationCount(), 0u);
  EXPECT_EQ(RxLockCount(), 0u);
  HGLOBAL g = GlobalAlloc(GHND, 1);
  GlobalLock(h);
  GlobalUnlock(h);
  EXPECT_EQ(RxAllocationCount(), 1u);
  EXPECT_EQ(RxLockCount(), 1u);
  // The allocation call cleared both counts above; the lock call must do the same.
  RxFailLock(0, 0);
  EXPECT_EQ(RxAllocationCount(), 0u);
  EXPECT_EQ(RxLockCount(), 0u);
  GlobalFree(g);
  GlobalFree(h);
}

TEST_F(BlocksTest, ManyThreadsAllocateLockAndFreeAtOnce) {
  constexpr int kThreads = 16, kRounds = 500;
  std::vector<std::thread> threads;
  // Each thread writes only its own element, so the plain ints need no lock, and they are read
  // after the joins.
  std::vector<int> failures(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &failures] {
      for (int i = 0; i < kRounds; ++i) {
        // Sizes run from 1 to 200: thread 2 in round 150 gets 1 + 212 % 200 = 13. The added 1
        // keeps out 0, because an empty block cannot be locked and would count as a failure.
        const size_t bytes = size_t(1 + (t * 31 + i) % 200);
        HGLOBAL h = GlobalAlloc(GHND, bytes);
        // A failed allocation needs no check of its own, since locking null gives null.
        auto* p = static_cast<uint8_t*>(GlobalLock(h));
        if (!p || GlobalSize(h) != bytes) {
          ++failures[size_t(t)];
          continue;
        }
        // The thread number is the fill, so another thread writing to the same memory could show
        // up as a wrong last byte.
        std::memset(p, t, bytes);
        if (LockCount(h) != 1 || p[bytes - 1] != t) ++failures[size_t(t)];
        GlobalUnlock(h);
        if (GlobalFree(h) != nullptr) ++failures[size_t(t)];
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[size_t(t)], 0) << "thread " << t;
}

}  // namespace
