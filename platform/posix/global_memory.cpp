// Global memory blocks for hosts outside Windows, with the Windows semantics the
// library and its callers rely on: movable blocks are opaque handles locked to get
// a pointer (with a lock count), fixed blocks are their own pointer.
//
// The layer is also the tests' instrument. Every block is a separate allocation of
// exactly the size asked, so a memory checker sees a one-byte overrun; blocks made
// without GMEM_ZEROINIT are filled with a non-zero pattern; live blocks and lock
// counts can be queried; and the nth allocation or lock can be made to fail.
//
// Every handle is looked up in a registry before use, so a null, freed or foreign
// handle fails cleanly and is never dereferenced.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>

#include <sys/mman.h>

#include "platform/os.h"
#include "platform/posix/teardown.h"
#include "platform/testing/block_controls.h"
#include "rastellox/platform_memory.h"

namespace {

static_assert(sizeof(void*) == 8, "movable handles are tagged 64-bit values");

// What a block made without GMEM_ZEROINIT holds: anything but zero, so that code
// which forgets to clear memory it reads shows up in tests.
constexpr uint8_t kFillPattern = 0xCD;

// Blocks from this size up are images, which the operations fill at once: they
// are advised to the kernel for huge pages, so that touching them costs one fault
// per 2 MB instead of one per 4 KB (on a 48 MB image the 4 KB faults took longer
// than the work). Only advice: without transparent huge pages nothing changes.
constexpr size_t kHugePageAdviceBytes = size_t{4} << 20;

void AdviseHugePages([[maybe_unused]] uint8_t* data, size_t bytes) {
  if (bytes < kHugePageAdviceBytes) return;
#ifdef MADV_HUGEPAGE
  constexpr uintptr_t kPage = 4096;
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + kPage - 1) & ~(kPage - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(kPage - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
}

// Movable handles carry the top bit, which no user-space address has, and a serial
// number that is never reused: a handle can never be taken for a fixed block's
// pointer, and a freed handle never comes back to life as a newer block.
constexpr uintptr_t kMovableTag = uintptr_t{1} << 63;

struct Block {
  uint8_t* data = nullptr;  // null only for a movable block of 0 bytes
  size_t bytes = 0;
  bool movable = false;
  uint32_t lockCount = 0;  // movable blocks only; fixed blocks are never counted
};

// The nth-call failure plan of GlobalAlloc or GlobalLock.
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

class BlockRegistry {
 public:

  void* Allocate(uint32_t flags, size_t bytes) {
    if (g_allocationFaults.NextCallFails()) return nullptr;
    Block block;
    block.bytes = bytes;
    block.movable = (flags & rx::os::kMoveable) != 0;
    // A fixed block is its own pointer, so even a 0-byte one needs an address.
    const size_t storage = bytes == 0 && !block.movable ? 1 : bytes;
    if (storage != 0) {
      if (flags & rx::os::kZeroInit) {
        block.data = static_cast<uint8_t*>(std::calloc(1, storage));
        if (block.data) AdviseHugePages(block.data, storage);
      } else {
        block.data = static_cast<uint8_t*>(std::malloc(storage));
        if (block.data) {
          AdviseHugePages(block.data, storage);
          std::memset(block.data, kFillPattern, storage);
        }
      }
      if (!block.data) return nullptr;
    }
    try {
      std::lock_guard<std::mutex> guard(mutex_);
      const uintptr_t key = block.movable ? kMovableTag | (nextSerial_++ << 4)
                                          : reinterpret_cast<uintptr_t>(block.data);
      blocks_.emplace(key, block);
      return reinterpret_cast<void*>(key);
    } catch (const std::bad_alloc&) {
      std::free(block.data);
      return nullptr;
    }
  }

  void* Lock(void* handle) {
    const bool injected = g_lockFaults.NextCallFails();
    std::lock_guard<std::mutex> guard(mutex_);
    Block* block = Find(handle);
    // As on Windows, a block of 0 bytes has no memory to lock.
    if (!block || injected || block->bytes == 0) return nullptr;
    if (block->movable) {
      if (block->lockCount == UINT32_MAX) return nullptr;
      ++block->lockCount;
    }
    return block->data;
  }

  // Windows semantics: true while the block is still locked after this unlock;
  // false once it is unlocked, and for a block that was not locked at all.
  bool Unlock(void* handle) {
    std::lock_guard<std::mutex> guard(mutex_);
    Block* block = Find(handle);
    if (!block || !block->movable || block->lockCount == 0) return false;
    return --block->lockCount > 0;
  }

  // Null on success, the handle itself when it is not a live block.
  void* Free(void* handle) {
    if (!handle) return nullptr;
    uint8_t* data = nullptr;
    {
      std::lock_guard<std::mutex> guard(mutex_);
      auto it = blocks_.find(reinterpret_cast<uintptr_t>(handle));
      if (it == blocks_.end()) return handle;
      data = it->second.data;
      blocks_.erase(it);
    }
    std::free(data);
    return nullptr;
  }

  size_t Size(void* handle) {
    std::lock_guard<std::mutex> guard(mutex_);
    const Block* block = Find(handle);
    return block ? block->bytes : 0;
  }

  uint32_t Flags(void* handle) {
    std::lock_guard<std::mutex> guard(mutex_);
    const Block* block = Find(handle);
    if (!block) return GMEM_INVALID_HANDLE;
    if (!block->movable) return 0;
    uint32_t flags = std::min<uint32_t>(block->lockCount, GMEM_LOCKCOUNT);
    if (block->bytes == 0) flags |= GMEM_DISCARDED;
    return flags;
  }

  size_t LiveCount() {
    std::lock_guard<std::mutex> guard(mutex_);
    return blocks_.size();
  }

 private:

  Block* Find(void* handle) {
    if (!handle) return nullptr;
    auto it = blocks_.find(reinterpret_cast<uintptr_t>(handle));
    return it == blocks_.end() ? nullptr : &it->second;
  }

  std::mutex mutex_;
  std::unordered_map<uintptr_t, Block> blocks_;
  uintptr_t nextSerial_ = 1;
};

// The registry is made on first use and never destroyed by static destructors:
// blocks are still freed by the unload notification, which runs after them. Only
// the unload itself releases it, once no block is left.
std::mutex g_registryMutex;
std::atomic<BlockRegistry*> g_registry{nullptr};

BlockRegistry* Registry() {
  if (BlockRegistry* registry = g_registry.load(std::memory_order_acquire)) return registry;
  std::lock_guard<std::mutex> guard(g_registryMutex);
  BlockRegistry* registry = g_registry.load(std::memory_order_relaxed);
  if (registry == nullptr) {
    registry = new (std::nothrow) BlockRegistry;
    g_registry.store(registry, std::memory_order_release);
  }
  return registry;
}

}  // namespace

namespace rx::os::posix {

void ReleaseBlockRegistryIfEmpty() {
  std::lock_guard<std::mutex> guard(g_registryMutex);
  BlockRegistry* registry = g_registry.load(std::memory_order_relaxed);
  if (registry == nullptr || registry->LiveCount() != 0) return;
  g_registry.store(nullptr, std::memory_order_release);
  delete registry;
}

}  // namespace rx::os::posix

namespace rx::os {

Handle GlobalAlloc(uint32_t flags, size_t bytes) {
  BlockRegistry* registry = Registry();
  return registry ? registry->Allocate(flags, bytes) : nullptr;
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
  g_allocationFaults.Arm(n, persistent);
  g_allocationFaults.Restart();
  g_lockFaults.Restart();
}
void FailLock(unsigned n, bool persistent) {
  g_lockFaults.Arm(n, persistent);
  g_allocationFaults.Restart();
  g_lockFaults.Restart();
}
unsigned AllocationCount() { return g_allocationFaults.Calls(); }
unsigned LockCount() { return g_lockFaults.Calls(); }

}  // namespace rx::os::testing
