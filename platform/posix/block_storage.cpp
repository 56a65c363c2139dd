// Heap blocks for small sizes, cached huge-page mappings for images.
#include "platform/posix/block_storage.h"

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <type_traits>

#include <sys/mman.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RX_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define RX_ADDRESS_SANITIZER 1
#endif
#ifdef RX_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#endif

namespace rx::os::posix {
namespace {

// What a block made without GMEM_ZEROINIT holds: anything but zero, so that code
// which forgets to clear memory it reads shows up in tests.
constexpr uint8_t kFillPattern = 0xCD;
constexpr size_t kHugePage = size_t{2} << 20;

std::atomic<int> g_overwriteFill{-1};

// The address checker does not see into mappings: the bytes past the block's end
// and the whole of a cached block are marked unaddressable by hand.
void MarkUsable([[maybe_unused]] uint8_t* data, [[maybe_unused]] size_t bytes,
                [[maybe_unused]] size_t capacity) {
#ifdef RX_ADDRESS_SANITIZER
  ASAN_UNPOISON_MEMORY_REGION(data, bytes);
  ASAN_POISON_MEMORY_REGION(data + bytes, capacity - bytes);
#endif
}
void MarkUnusable([[maybe_unused]] uint8_t* data, [[maybe_unused]] size_t capacity) {
#ifdef RX_ADDRESS_SANITIZER
  ASAN_POISON_MEMORY_REGION(data, capacity);
#endif
}
void Unmap(Storage storage) {
#ifdef RX_ADDRESS_SANITIZER
  ASAN_UNPOISON_MEMORY_REGION(storage.data, storage.capacity);
#endif
  munmap(storage.data, storage.capacity);
}

// A mapping of `capacity` bytes (a multiple of 2 MiB) that starts on a 2 MiB
// boundary, so that the huge-page advice covers it from its first byte.
uint8_t* MapAligned(size_t capacity) {
  const size_t length = capacity + kHugePage;
  void* raw = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const uintptr_t begin = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (begin + kHugePage - 1) & ~uintptr_t{kHugePage - 1};
  if (aligned > begin) munmap(raw, aligned - begin);
  const uintptr_t end = begin + length;
  if (end > aligned + capacity)
    munmap(reinterpret_cast<void*>(aligned + capacity), end - (aligned + capacity));
  auto* data = reinterpret_cast<uint8_t*>(aligned);
#ifdef MADV_HUGEPAGE
  madvise(data, capacity, MADV_HUGEPAGE);  // only advice: without huge pages nothing changes
#endif
  return data;
}

// The freed large blocks kept for reuse, oldest first out.
class MappingCache {
 public:
  // The smallest cached mapping that holds `bytes` without wasting more than
  // half of itself, taken out of the cache.
  Storage Take(size_t bytes) {
    std::lock_guard<std::mutex> guard(mutex_);
    size_t best = kCachedBlocks;
    for (size_t i = 0; i < kCachedBlocks; ++i) {
      const size_t capacity = entries_[i].storage.capacity;
      if (capacity < bytes || capacity / 2 > bytes) continue;
      if (best == kCachedBlocks || capacity < entries_[best].storage.capacity) best = i;
    }
    if (best == kCachedBlocks) return {};
    const Storage storage = entries_[best].storage;
    entries_[best] = {};
    total_.fetch_sub(storage.capacity, std::memory_order_relaxed);
    return storage;
  }

  // Keeps the mapping, unmapping the oldest ones that no longer fit beside it.
  void Put(Storage storage) {
    if (storage.capacity > kCacheBytes) return Unmap(storage);
    MarkUnusable(storage.data, storage.capacity);
    std::array<Storage, kCachedBlocks> evicted{};
    {
      std::lock_guard<std::mutex> guard(mutex_);
      size_t free = kCachedBlocks;
      for (size_t i = 0; i < kCachedBlocks; ++i)
        if (!entries_[i].storage.data) free = i;
      size_t total = total_.load(std::memory_order_relaxed);
      while (free == kCachedBlocks || total + storage.capacity > kCacheBytes) {
        size_t oldest = kCachedBlocks;
        for (size_t i = 0; i < kCachedBlocks; ++i)
          if (entries_[i].storage.data &&
              (oldest == kCachedBlocks || entries_[i].age < entries_[oldest].age))
            oldest = i;
        evicted[oldest] = entries_[oldest].storage;
        total -= entries_[oldest].storage.capacity;
        entries_[oldest] = {};
        free = oldest;
      }
      entries_[free] = {storage, ++age_};
      total_.store(total + storage.capacity, std::memory_order_relaxed);
    }
    for (const Storage& e : evicted)
      if (e.data) Unmap(e);
  }

  void Drop() {
    std::array<Entry, kCachedBlocks> dropped;
    {
      std::lock_guard<std::mutex> guard(mutex_);
      dropped = entries_;
      entries_ = {};
      total_.store(0, std::memory_order_relaxed);
    }
    for (const Entry& e : dropped)
      if (e.storage.data) Unmap(e.storage);
  }

  size_t Bytes() const { return total_.load(std::memory_order_relaxed); }

 private:
  struct Entry {
    Storage storage;
    uint64_t age = 0;
  };
  std::mutex mutex_;
  std::array<Entry, kCachedBlocks> entries_{};
  std::atomic<size_t> total_{0};
  uint64_t age_ = 0;
};

// Constant-initialised and trivially destroyed: blocks freed by the unload
// notification (which runs after static destructors) still find it, and nothing
// is allocated for it (an allocation made at unload would outlive the library).
static_assert(std::is_trivially_destructible_v<MappingCache>);
constinit MappingCache g_cache;
MappingCache& Cache() { return g_cache; }

void FillNew(uint8_t* data, size_t bytes, Fill fill, bool zeroed) {
  switch (fill) {
    case Fill::kZero:
      if (!zeroed) std::memset(data, 0, bytes);
      break;
    case Fill::kPattern:
      std::memset(data, kFillPattern, bytes);
      break;
    case Fill::kOverwrite:
      if (const int pattern = g_overwriteFill.load(std::memory_order_relaxed); pattern >= 0)
        std::memset(data, pattern, bytes);
      break;
  }
}

Storage AcquireLarge(size_t bytes, Fill fill) {
  Storage storage = Cache().Take(bytes);
  const bool reused = storage.data != nullptr;
  if (!reused) {
    storage.capacity = (bytes + kHugePage - 1) & ~(kHugePage - 1);
    storage.data = MapAligned(storage.capacity);
    if (!storage.data) {
      DropStorageCache();
      storage.data = MapAligned(storage.capacity);
      if (!storage.data) return {};
    }
  }
  MarkUsable(storage.data, bytes, storage.capacity);
  FillNew(storage.data, bytes, fill, !reused);
  return storage;
}

// Below this a zero-filled block is malloc and memset rather than calloc: the C
// library serves small mallocs from a per-thread cache without any lock, while
// its calloc takes the heap arena's lock (two atomic operations) every time in a
// process with threads. Above it both take the lock, and calloc may skip the
// clearing of fresh pages.
constexpr size_t kClearedMallocBytes = 1024;

uint8_t* AllocateSmall(size_t bytes, Fill fill) {
  if (fill == Fill::kZero && bytes > kClearedMallocBytes)
    return static_cast<uint8_t*>(std::calloc(1, bytes));
  auto* data = static_cast<uint8_t*>(std::malloc(bytes));
  // Hides where the pointer came from: the compiler would otherwise fold the
  // malloc and the clearing back into calloc.
  asm("" : "+r"(data));
  if (data) FillNew(data, bytes, fill, false);
  return data;
}

}  // namespace

Storage AcquireStorage(size_t bytes, Fill fill) {
  if (bytes >= kLargeBlockBytes) return AcquireLarge(bytes, fill);
  uint8_t* data = AllocateSmall(bytes, fill);
  if (!data && Cache().Bytes() != 0) {
    DropStorageCache();  // memory is short: give the cached blocks back first
    data = AllocateSmall(bytes, fill);
  }
  return {data, data ? bytes : 0};
}

void ReleaseStorage(Storage storage) {
  if (!storage.data) return;
  if (storage.capacity < kLargeBlockBytes) return std::free(storage.data);
  Cache().Put(storage);
}

void DropStorageCache() { Cache().Drop(); }

namespace testing {
void SetOverwriteFill(int pattern) { g_overwriteFill.store(pattern, std::memory_order_relaxed); }
size_t CachedStorageBytes() { return Cache().Bytes(); }
}  // namespace testing

}  // namespace rx::os::posix
