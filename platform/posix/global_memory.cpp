// Global memory blocks for hosts outside Windows, with the Windows semantics the
// library and its callers rely on: movable blocks are opaque handles locked to get
// a pointer (with a lock count), fixed blocks are their own pointer.
//
// Movable handles index a table of slots whose state (generation and lock count)
// is one atomic word, so locking, unlocking and sizing take no lock at all, and
// many threads working on their own images do not meet. Allocation and freeing
// work on the calling thread's shard of the free slot lists, which the thread
// claims for itself at its first use and gives back when it ends: its own shard
// needs neither a lock nor any atomic read-modify-write. Fixed blocks, which the
// library makes only for per-thread records, sit in a map under a mutex.
//
// Every handle is checked before use, so a null, freed or foreign handle fails
// cleanly and is never dereferenced. Where the bytes live (and the reuse of large
// blocks) is block_storage's concern. The test instruments (live blocks, counts,
// the nth allocation or lock failing) are reached through block_controls.h.
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/os.h"
#include "platform/posix/block_storage.h"
#include "platform/posix/teardown.h"
#include "platform/testing/block_controls.h"
#include "simd/dispatch.h"
#include "rastellox/platform_memory.h"

namespace {

using rx::os::posix::Fill;
using rx::os::posix::Storage;

static_assert(sizeof(void*) == 8, "movable handles are tagged 64-bit values");

// A movable handle: the top bit, which no user-space address has, the slot's
// generation in bits 32..62 and its index in bits 4..31. A generation is odd while
// the slot holds a block and goes up by one at every allocation and free, and a
// slot whose generation would wrap is never used again: a freed handle can never
// come back to life as a newer block.
constexpr uintptr_t kMovableTag = uintptr_t{1} << 63;
constexpr unsigned kIndexShift = 4;
constexpr uint32_t kIndexMask = (uint32_t{1} << 28) - 1;
constexpr uint32_t kMaxGeneration = (uint32_t{1} << 31) - 1;

constexpr uint32_t kChunkSlots = uint32_t{1} << 13;
constexpr uint32_t kChunks = (kIndexMask + 1) / kChunkSlots;
// Slots are handed to a shard this many at a time, so that a thread making
// blocks takes the growth lock once per batch.
constexpr uint32_t kSlotBatch = 64;
// Shards a thread can have to itself; threads beyond these share one more.
constexpr uint32_t kOwnedShards = 64;
constexpr uint32_t kSharedShard = kOwnedShards;
constexpr size_t kCacheLine = 64;

uintptr_t MovableHandle(uint32_t index, uint32_t generation) {
  return kMovableTag | (uintptr_t{generation} << 32) | (uintptr_t{index} << kIndexShift);
}

// A slot's two parts each have a cache line of their own. The state changes at
// every lock and unlock, so threads sharing one block (several converting the
// same picture) take its line in turn; what describes the block changes only
// when it is made and freed, so sizing it and finding its bytes read a line that
// every core keeps. Nor does a slot share a line with its neighbours: blocks
// made one after another by one thread and then used by different threads (one
// picture per worker) would otherwise meet at every lock.
struct alignas(kCacheLine) Slot {
  // Generation in the high half, lock count in the low half; the one authority
  // on both.
  std::atomic<uint64_t> state{0};
  // Written before the state that publishes them; atomic only so that a caller
  // racing a free with a lock gets a stale answer rather than undefined behaviour.
  // `generation` repeats the state's generation for the readers that change
  // nothing (GlobalSize): set before the state when the block is made, after it
  // when the block is freed.
  alignas(kCacheLine) std::atomic<uint32_t> generation{0};
  std::atomic<uint8_t*> data{nullptr};  // null only for a block of 0 bytes
  std::atomic<size_t> bytes{0};
  std::atomic<size_t> capacity{0};
};
static_assert(sizeof(Slot) == 2 * kCacheLine);

struct alignas(kCacheLine) SlotChunk {
  Slot slots[kChunkSlots];
};

uint32_t GenerationOf(uint64_t state) { return static_cast<uint32_t>(state >> 32); }
uint64_t StateOf(uint32_t generation, uint32_t lockCount) {
  return uint64_t{generation} << 32 | lockCount;
}
uint32_t LockCountOf(uint64_t state) { return static_cast<uint32_t>(state); }

// Asks for a cache line in the state for writing. The x86 instruction is used
// only where the processor has it.
#if defined(__x86_64__)
const bool g_prefetchForWrite = rx::simd::ProcessorPrefetchesForWrite();
#endif
inline void PrefetchForWrite(const void* line) {
#if defined(__x86_64__)
  if (g_prefetchForWrite) asm volatile("prefetchw %0" : : "m"(*static_cast<const char*>(line)));
#else
  __builtin_prefetch(line, 1, 3);
#endif
}

// The nth-call failure plan of GlobalAlloc or GlobalLock. Nothing is counted until
// a test first arms a plan: the block functions then read one flag that never
// changes, instead of bumping counters every thread shares.
std::atomic<bool> g_faultPlansInUse{false};
bool FaultPlansInUse() { return g_faultPlansInUse.load(std::memory_order_relaxed); }

class FaultPlan {
 public:
  void Arm(unsigned n, bool persistent) {
    target_.store(n);
    persistent_.store(persistent);
  }
  void Restart() { calls_.store(0); }
  unsigned Calls() const { return calls_.load(); }
  // Counts one call and says whether it is to fail.
  bool NextCallFails() {
    const unsigned call = calls_.fetch_add(1) + 1;
    const unsigned target = target_.load();
    return target != 0 && (call == target || (persistent_.load() && call > target));
  }

 private:
  std::atomic<unsigned> calls_{0};
  std::atomic<unsigned> target_{0};
  std::atomic<bool> persistent_{false};
};

FaultPlan g_allocationFaults;
FaultPlan g_lockFaults;

// The calling thread's shard in the registry of the given era (each registry
// made has a new one, so a shard claimed in a registry since released means
// nothing to the next). Constant-initialised and trivially destroyed: no guard,
// and nothing keeps the library loaded for it.
struct ThreadShard {
  uint64_t era = 0;
  uint32_t index = kSharedShard;
};
thread_local ThreadShard t_threadShard;
std::atomic<uint64_t> g_lastRegistryEra{0};

void GiveBackThreadShard(void* /*claimed*/);

// The shared shard's lock: held for a few instructions, so a flag that is set by
// one exchange and cleared by a plain store (a mutex takes an atomic operation at
// both ends).
class ShardLock {
 public:
  void lock() {
    while (held_.exchange(true, std::memory_order_acquire))
      while (held_.load(std::memory_order_relaxed)) std::this_thread::yield();
  }
  void unlock() { held_.store(false, std::memory_order_release); }

 private:
  std::atomic<bool> held_{false};
};

class BlockRegistry {
 public:
  BlockRegistry()
      : era_(g_lastRegistryEra.fetch_add(1, std::memory_order_relaxed) + 1) {
    // Without the key threads still work, all on the shared shard.
    shardKeyMade_.store(pthread_key_create(&shardKey_, GiveBackThreadShard) == 0,
                        std::memory_order_release);
  }
  BlockRegistry(const BlockRegistry&) = delete;
  BlockRegistry& operator=(const BlockRegistry&) = delete;
  ~BlockRegistry() {
    StopGivingBackShards();
    for (auto& chunk : chunks_) delete chunk.load(std::memory_order_relaxed);
  }

  // Threads that end from now on keep their shards: the key's exit hook is code
  // of a library about to be unloaded.
  void StopGivingBackShards() {
    if (shardKeyMade_.exchange(false, std::memory_order_acq_rel)) pthread_key_delete(shardKey_);
  }

  // The exit hook's part: the ending thread's shard, with its free slots, is
  // left for the next thread to claim, and whatever the thread still does on its
  // way out goes through the shared shard.
  void GiveBackShard() {
    ThreadShard& mine = t_threadShard;
    if (mine.era != era_ || mine.index >= kOwnedShards) return;
    owned_[mine.index].claimed.store(false, std::memory_order_release);
    mine.index = kSharedShard;
  }

  void* Allocate(uint32_t flags, size_t bytes, bool overwrite) {
    if (FaultPlansInUse() && g_allocationFaults.NextCallFails()) return nullptr;
    const bool movable = (flags & rx::os::kMoveable) != 0;
    const Fill fill = overwrite                           ? Fill::kOverwrite
                      : (flags & rx::os::kZeroInit) != 0 ? Fill::kZero
                                                          : Fill::kPattern;
    // A fixed block is its own pointer, so even a 0-byte one needs an address.
    const size_t storageBytes = bytes == 0 && !movable ? 1 : bytes;
    Storage storage;
    if (storageBytes != 0) {
      storage = rx::os::posix::AcquireStorage(storageBytes, fill);
      if (!storage.data) return nullptr;
    }
    void* handle = movable ? AddMovable(storage, bytes) : AddFixed(storage, bytes);
    if (!handle) rx::os::posix::ReleaseStorage(storage);
    return handle;
  }

  void* Lock(void* handle) {
    const bool injected = FaultPlansInUse() && g_lockFaults.NextCallFails();
    uint32_t generation = 0;
    if (Slot* slot = FindSlot(handle, &generation)) {
      // As on Windows, a block of 0 bytes has no memory to lock. The size read
      // here belongs to the handle's block only if the state below still has its
      // generation, which the exchange checks before the count changes.
      const bool empty = slot->bytes.load(std::memory_order_relaxed) == 0;
      uint64_t state = 0;
      const bool locked = ChangeState(
          *slot, state,
          [&](uint64_t seen) {
            return injected || empty || GenerationOf(seen) != generation ||
                   LockCountOf(seen) == UINT32_MAX;
          },
          [](uint64_t seen) { return seen + 1; });
      return locked ? slot->data.load(std::memory_order_relaxed) : nullptr;
    }
    if (IsMovableHandle(handle)) return nullptr;
    std::lock_guard<std::mutex> guard(fixedMutex_);
    const FixedBlock* block = FindFixed(handle);
    if (!block || injected || block->bytes == 0) return nullptr;
    return block->storage.data;
  }

  // Windows semantics: true while the block is still locked after this unlock;
  // false once it is unlocked, and for a block that was not locked at all (fixed
  // blocks are never counted).
  bool Unlock(void* handle) {
    uint32_t generation = 0;
    Slot* slot = FindSlot(handle, &generation);
    if (!slot) return false;
    uint64_t state = 0;
    const bool unlocked = ChangeState(
        *slot, state,
        [&](uint64_t seen) { return GenerationOf(seen) != generation || LockCountOf(seen) == 0; },
        [](uint64_t seen) { return seen - 1; });
    return unlocked && LockCountOf(state) > 1;
  }

  // Null on success, the handle itself when it is not a live block.
  void* Free(void* handle) {
    if (!handle) return nullptr;
    uint32_t generation = 0;
    if (Slot* slot = FindSlot(handle, &generation)) {
      uint64_t state = 0;
      if (!ChangeState(
              *slot, state, [&](uint64_t seen) { return GenerationOf(seen) != generation; },
              [&](uint64_t) { return StateOf(generation + 1, 0); }))
        return handle;
      // The slot is ours until it is back on a free list.
      slot->generation.store(generation + 1, std::memory_order_release);
      const Storage storage{slot->data.load(std::memory_order_relaxed),
                            slot->capacity.load(std::memory_order_relaxed)};
      ReturnSlot(IndexOf(handle), generation + 1);
      rx::os::posix::ReleaseStorage(storage);
      return nullptr;
    }
    if (IsMovableHandle(handle)) return handle;
    Storage storage;
    {
      std::lock_guard<std::mutex> guard(fixedMutex_);
      auto it = fixed_.find(reinterpret_cast<uintptr_t>(handle));
      if (it == fixed_.end()) return handle;
      storage = it->second.storage;
      fixed_.erase(it);
    }
    rx::os::posix::ReleaseStorage(storage);
    return nullptr;
  }

  size_t Size(void* handle) {
    uint32_t generation = 0;
    if (Slot* slot = FindSlot(handle, &generation)) {
      if (slot->generation.load(std::memory_order_acquire) != generation) return 0;
      return slot->bytes.load(std::memory_order_relaxed);
    }
    if (IsMovableHandle(handle)) return 0;
    std::lock_guard<std::mutex> guard(fixedMutex_);
    const FixedBlock* block = FindFixed(handle);
    return block ? block->bytes : 0;
  }

  uint32_t Flags(void* handle) {
    uint32_t generation = 0;
    if (Slot* slot = FindSlot(handle, &generation)) {
      const uint64_t state = slot->state.load(std::memory_order_acquire);
      if (GenerationOf(state) != generation) return GMEM_INVALID_HANDLE;
      uint32_t flags = std::min<uint32_t>(LockCountOf(state), GMEM_LOCKCOUNT);
      if (slot->bytes.load(std::memory_order_relaxed) == 0) flags |= GMEM_DISCARDED;
      return flags;
    }
    if (IsMovableHandle(handle)) return GMEM_INVALID_HANDLE;
    std::lock_guard<std::mutex> guard(fixedMutex_);
    return FindFixed(handle) ? 0 : GMEM_INVALID_HANDLE;
  }

  size_t LiveCount() {
    int64_t live = shared_.live.load(std::memory_order_relaxed);
    for (const Shard& shard : owned_) live += shard.live.load(std::memory_order_relaxed);
    std::lock_guard<std::mutex> guard(fixedMutex_);
    return static_cast<size_t>(live) + fixed_.size();
  }

 private:
  struct FixedBlock {
    Storage storage;
    size_t bytes = 0;
  };

  // Worked by one thread at a time: the one that claimed it, or any holding the
  // shared shard's lock. Blocks are counted where they are made and where they
  // are freed, which may be different shards: only the sum means anything.
  struct alignas(kCacheLine) Shard {
    std::vector<uint32_t> free;
    uint32_t batchNext = 0;
    uint32_t batchEnd = 0;
    // Changed only by the thread working the shard (a load and a store, no
    // read-modify-write), read by LiveCount from any thread.
    std::atomic<int64_t> live{0};
    void Count(int64_t change) {
      live.store(live.load(std::memory_order_relaxed) + change, std::memory_order_relaxed);
    }
    // An owned shard's owner: taken by an exchange that acquires what the last
    // owner did to the shard, given back by a store that releases it.
    std::atomic<bool> claimed{false};
  };

  // Changes a slot's state by `change` unless `refuse` says no; on success
  // `state` holds the state as it was before the change. The line is fetched
  // for writing before the state is read: a read and then an exchange would move
  // a line another core holds twice (threads locking one shared block).
  template <class Refuse, class Change>
  static bool ChangeState(Slot& slot, uint64_t& state, Refuse refuse, Change change) {
    PrefetchForWrite(&slot.state);
    state = slot.state.load(std::memory_order_acquire);
    for (;;) {
      if (refuse(state)) return false;
      if (slot.state.compare_exchange_weak(state, change(state), std::memory_order_acq_rel,
                                           std::memory_order_acquire))
        return true;
    }
  }

  static bool IsMovableHandle(void* handle) {
    return (reinterpret_cast<uintptr_t>(handle) & kMovableTag) != 0;
  }
  static uint32_t IndexOf(void* handle) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle) >> kIndexShift) & kIndexMask;
  }

  // The slot a well-formed movable handle names, with the generation it carries;
  // null for anything else. The caller compares the generations.
  Slot* FindSlot(void* handle, uint32_t* generation) const {
    const uintptr_t value = reinterpret_cast<uintptr_t>(handle);
    if ((value & kMovableTag) == 0 || (value & ((uintptr_t{1} << kIndexShift) - 1)) != 0)
      return nullptr;
    *generation = static_cast<uint32_t>(value >> 32) & kMaxGeneration;
    if ((*generation & 1) == 0) return nullptr;
    const uint32_t index = IndexOf(handle);
    SlotChunk* chunk = chunks_[index / kChunkSlots].load(std::memory_order_acquire);
    return chunk ? &chunk->slots[index % kChunkSlots] : nullptr;
  }
  Slot& SlotAt(uint32_t index) const {
    return chunks_[index / kChunkSlots].load(std::memory_order_acquire)->slots[index % kChunkSlots];
  }

  // Runs `work` on the calling thread's shard: its own, claimed on first use, or
  // the shared one under its lock.
  template <class Work>
  auto OnThisThreadShard(Work&& work) {
    ThreadShard& mine = t_threadShard;
    if (mine.era != era_) [[unlikely]]
      ClaimShard(mine);
    if (mine.index < kOwnedShards) [[likely]]
      return work(owned_[mine.index]);
    std::lock_guard<ShardLock> guard(sharedLock_);
    return work(shared_);
  }

  // The first free shard, if any, becomes the thread's, with the exit hook set to
  // give it back; otherwise the thread works on the shared shard.
  [[gnu::noinline]] void ClaimShard(ThreadShard& mine) {
    mine = ThreadShard{era_, kSharedShard};
    if (!shardKeyMade_.load(std::memory_order_acquire)) return;
    for (uint32_t i = 0; i < kOwnedShards; ++i) {
      std::atomic<bool>& claimed = owned_[i].claimed;
      if (claimed.load(std::memory_order_relaxed) || claimed.exchange(true, std::memory_order_acquire))
        continue;
      // Any non-null value makes the hook run at the thread's end.
      if (pthread_setspecific(shardKey_, &owned_[i]) != 0) {
        claimed.store(false, std::memory_order_release);
        return;
      }
      mine.index = i;
      return;
    }
  }

  const FixedBlock* FindFixed(void* handle) const {
    if (!handle) return nullptr;
    auto it = fixed_.find(reinterpret_cast<uintptr_t>(handle));
    return it == fixed_.end() ? nullptr : &it->second;
  }

  void* AddFixed(Storage storage, size_t bytes) {
    try {
      std::lock_guard<std::mutex> guard(fixedMutex_);
      const uintptr_t key = reinterpret_cast<uintptr_t>(storage.data);
      fixed_.emplace(key, FixedBlock{storage, bytes});
      return storage.data;
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
  }

  void* AddMovable(Storage storage, size_t bytes) {
    uint32_t index = 0;
    const bool taken = OnThisThreadShard([&](Shard& shard) {
      if (!TakeSlot(shard, &index)) return false;
      shard.Count(+1);
      return true;
    });
    if (!taken) return nullptr;
    Slot& slot = SlotAt(index);
    const uint32_t generation = GenerationOf(slot.state.load(std::memory_order_relaxed)) + 1;
    slot.data.store(storage.data, std::memory_order_relaxed);
    slot.bytes.store(bytes, std::memory_order_relaxed);
    slot.capacity.store(storage.capacity, std::memory_order_relaxed);
    slot.generation.store(generation, std::memory_order_release);
    slot.state.store(StateOf(generation, 0), std::memory_order_release);
    return reinterpret_cast<void*>(MovableHandle(index, generation));
  }

  // A free slot of the shard, or a new one; false when the table is full or no
  // memory is left for it. Called by the thread working the shard.
  bool TakeSlot(Shard& shard, uint32_t* index) {
    if (!shard.free.empty()) {
      *index = shard.free.back();
      shard.free.pop_back();
      return true;
    }
    if (shard.batchNext == shard.batchEnd) {
      std::lock_guard<std::mutex> guard(growMutex_);
      if (nextIndex_ > kIndexMask + 1 - kSlotBatch) return false;
      auto& chunk = chunks_[nextIndex_ / kChunkSlots];
      if (!chunk.load(std::memory_order_relaxed)) {
        SlotChunk* slots = new (std::nothrow) SlotChunk;
        if (!slots) return false;
        chunk.store(slots, std::memory_order_release);
      }
      shard.batchNext = nextIndex_;
      shard.batchEnd = nextIndex_ + kSlotBatch;
      nextIndex_ += kSlotBatch;
    }
    *index = shard.batchNext++;
    return true;
  }

  // Puts a freed slot (now at an even generation) on the calling thread's shard.
  // A slot whose generation would wrap is retired, as is one the free list has no
  // room for.
  void ReturnSlot(uint32_t index, uint32_t generation) {
    OnThisThreadShard([&](Shard& shard) {
      shard.Count(-1);
      if (generation + 1 > kMaxGeneration) return;
      try {
        shard.free.push_back(index);
      } catch (const std::bad_alloc&) {
      }
    });
  }

  const uint64_t era_;
  std::atomic<SlotChunk*> chunks_[kChunks] = {};
  Shard owned_[kOwnedShards];
  Shard shared_;
  ShardLock sharedLock_;
  pthread_key_t shardKey_{};
  std::atomic<bool> shardKeyMade_{false};
  std::mutex growMutex_;
  uint32_t nextIndex_ = 0;  // guarded by growMutex_

  std::mutex fixedMutex_;
  std::unordered_map<uintptr_t, FixedBlock> fixed_;
};

// The registry is made on first use and never destroyed by static destructors:
// blocks are still freed by the unload notification, which runs after them. Only
// the unload itself releases it, once no block is left.
std::mutex g_registryMutex;
std::atomic<BlockRegistry*> g_registry{nullptr};

[[gnu::noinline]] BlockRegistry* CreateRegistry() {
  std::lock_guard<std::mutex> guard(g_registryMutex);
  BlockRegistry* registry = g_registry.load(std::memory_order_relaxed);
  if (registry == nullptr) {
    registry = new (std::nothrow) BlockRegistry;
    g_registry.store(registry, std::memory_order_release);
  }
  return registry;
}

inline BlockRegistry* Registry() {
  if (BlockRegistry* registry = g_registry.load(std::memory_order_acquire)) [[likely]]
    return registry;
  return CreateRegistry();
}

// The shard key's exit hook, run on an ending thread that claimed a shard.
void GiveBackThreadShard(void* /*claimed*/) {
  if (BlockRegistry* registry = g_registry.load(std::memory_order_acquire))
    registry->GiveBackShard();
}

}  // namespace

namespace rx::os::posix {

void ReleaseBlockRegistryIfEmpty() {
  DropStorageCache();
  std::lock_guard<std::mutex> guard(g_registryMutex);
  BlockRegistry* registry = g_registry.load(std::memory_order_relaxed);
  if (registry == nullptr) return;
  // Kept for the blocks still held, but the library's code may go away.
  registry->StopGivingBackShards();
  if (registry->LiveCount() != 0) return;
  g_registry.store(nullptr, std::memory_order_release);
  delete registry;
}

}  // namespace rx::os::posix

namespace rx::os {

Handle GlobalAlloc(uint32_t flags, size_t bytes) {
  BlockRegistry* registry = Registry();
  return registry ? registry->Allocate(flags, bytes, false) : nullptr;
}
Handle GlobalAllocForOverwrite(uint32_t flags, size_t bytes) {
  BlockRegistry* registry = Registry();
  return registry ? registry->Allocate(flags, bytes, true) : nullptr;
}
void* GlobalLock(Handle block) {
  BlockRegistry* registry = Registry();
  return registry ? registry->Lock(block) : nullptr;
}
bool GlobalUnlock(Handle block) {
  BlockRegistry* registry = Registry();
  return registry && registry->Unlock(block);
}
Handle GlobalFree(Handle block) {
  BlockRegistry* registry = Registry();
  return registry ? registry->Free(block) : block;
}
size_t GlobalSize(Handle block) {
  BlockRegistry* registry = Registry();
  return registry ? registry->Size(block) : 0;
}

}  // namespace rx::os

extern "C" {

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) { return rx::os::GlobalAlloc(flags, bytes); }
void* GlobalLock(HGLOBAL block) { return rx::os::GlobalLock(block); }
BOOL GlobalUnlock(HGLOBAL block) { return rx::os::GlobalUnlock(block) ? TRUE : FALSE; }
HGLOBAL GlobalFree(HGLOBAL block) { return rx::os::GlobalFree(block); }
SIZE_T GlobalSize(HGLOBAL block) { return rx::os::GlobalSize(block); }
UINT GlobalFlags(HGLOBAL block) {
  BlockRegistry* registry = Registry();
  return registry ? registry->Flags(block) : GMEM_INVALID_HANDLE;
}

}  // extern "C"

namespace rx::os::testing {

size_t LiveBlockCount() {
  BlockRegistry* registry = Registry();
  return registry ? registry->LiveCount() : 0;
}
void FailAllocation(unsigned n, bool persistent) {
  g_faultPlansInUse.store(true);
  g_allocationFaults.Arm(n, persistent);
  g_allocationFaults.Restart();
  g_lockFaults.Restart();
}
void FailLock(unsigned n, bool persistent) {
  g_faultPlansInUse.store(true);
  g_lockFaults.Arm(n, persistent);
  g_allocationFaults.Restart();
  g_lockFaults.Restart();
}
unsigned AllocationCount() { return g_allocationFaults.Calls(); }
unsigned LockCount() { return g_lockFaults.Calls(); }

}  // namespace rx::os::testing
