// Where the bytes of a global memory block live.
//
// Blocks below kLargeBlockBytes are separate heap allocations of exactly the size
// asked, so a memory checker sees a one-byte overrun. Larger blocks (images) are
// mappings of whole 2 MiB pages, advised to the kernel for huge pages from their
// first byte; when freed, a few of them (at most kCacheBytes in all) are kept and
// handed to the next large allocation that fits, so that a caller converting one
// image after another does not pay for fresh pages (a page fault per 4 KiB and
// the kernel's zeroing) on every call. The cache is dropped when memory runs
// short and when the library is unloaded.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rx::os::posix {

inline constexpr size_t kLargeBlockBytes = size_t{1} << 20;
inline constexpr size_t kCacheBytes = size_t{256} << 20;
inline constexpr size_t kCachedBlocks = 4;

// What the new block's bytes must hold.
enum class Fill : uint8_t {
  kZero,       // GMEM_ZEROINIT
  kPattern,    // no GMEM_ZEROINIT: a non-zero pattern, so reliance on zeroes shows
  kOverwrite,  // the library writes every byte before anyone reads: anything
};

struct Storage {
  uint8_t* data = nullptr;
  size_t capacity = 0;  // the mapping's length for a large block, else the size
};

// `bytes` > 0. Null data when memory is exhausted (after dropping the cache).
Storage AcquireStorage(size_t bytes, Fill fill);
void ReleaseStorage(Storage storage);
// Unmaps every cached block.
void DropStorageCache();

namespace testing {
// While `pattern` is 0..255, every kOverwrite block (fresh or reused) is filled
// with it, so a test can show that a result depends on no byte it did not write.
// -1 turns the fill off.
void SetOverwriteFill(int pattern);
size_t CachedStorageBytes();
}  // namespace testing

}  // namespace rx::os::posix
