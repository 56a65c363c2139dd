// Owners for global memory blocks and their locks, so that every early return
// unlocks and frees by construction.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "platform/os.h"

namespace rx {

// Holds one lock on a block for its lifetime. Does not own the block.
class BlockLock {
 public:
  BlockLock() = default;
  explicit BlockLock(os::Handle block)
      : block_(block), data_(block ? static_cast<uint8_t*>(os::GlobalLock(block)) : nullptr) {}
  BlockLock(const BlockLock&) = delete;
  BlockLock& operator=(const BlockLock&) = delete;
  BlockLock(BlockLock&& other) noexcept
      : block_(std::exchange(other.block_, nullptr)), data_(std::exchange(other.data_, nullptr)) {}
  BlockLock& operator=(BlockLock&& other) noexcept {
    if (this != &other) {
      Unlock();
      block_ = std::exchange(other.block_, nullptr);
      data_ = std::exchange(other.data_, nullptr);
    }
    return *this;
  }
  ~BlockLock() { Unlock(); }

  explicit operator bool() const { return data_ != nullptr; }
  uint8_t* data() const { return data_; }
  os::Handle block() const { return block_; }
  // Size of the whole block in bytes (GlobalSize).
  size_t size() const { return data_ ? os::GlobalSize(block_) : 0; }

  void Unlock() {
    if (data_) os::GlobalUnlock(block_);
    data_ = nullptr;
  }

 private:
  os::Handle block_ = nullptr;
  uint8_t* data_ = nullptr;
};

// Owns a block the library allocated; frees it unless Release() hands it on.
class OwnedBlock {
 public:
  OwnedBlock() = default;
  explicit OwnedBlock(os::Handle block) : block_(block) {}
  static OwnedBlock Allocate(uint32_t flags, size_t bytes) {
    return OwnedBlock(os::GlobalAlloc(flags, bytes));
  }
  // A movable zero-filled block, asked for a second time if the first attempt
  // fails (the adjustments' and the filter's result and working blocks).
  static OwnedBlock AllocateWithRetry(uint64_t bytes) {
    if (bytes > SIZE_MAX) return OwnedBlock();
    OwnedBlock block = Allocate(os::kGhnd, static_cast<size_t>(bytes));
    if (!block) block = Allocate(os::kGhnd, static_cast<size_t>(bytes));
    return block;
  }
  // A block whose every byte the caller writes before handing it on (see
  // os::GlobalAllocForOverwrite): its contents start unspecified.
  static OwnedBlock AllocateForOverwrite(uint32_t flags, size_t bytes) {
    return OwnedBlock(os::GlobalAllocForOverwrite(flags, bytes));
  }
  OwnedBlock(const OwnedBlock&) = delete;
  OwnedBlock& operator=(const OwnedBlock&) = delete;
  OwnedBlock(OwnedBlock&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
  OwnedBlock& operator=(OwnedBlock&& other) noexcept {
    if (this != &other) {
      Reset();
      block_ = std::exchange(other.block_, nullptr);
    }
    return *this;
  }
  ~OwnedBlock() { Reset(); }

  explicit operator bool() const { return block_ != nullptr; }
  os::Handle get() const { return block_; }
  os::Handle Release() { return std::exchange(block_, nullptr); }
  void Reset() {
    if (block_) os::GlobalFree(block_);
    block_ = nullptr;
  }

 private:
  os::Handle block_ = nullptr;
};

// A block the library allocated, locked for as long as it is owned: the working
// and result blocks of the dither frame.
class LockedBlock {
 public:
  // False when the block cannot be allocated or locked. A zero-byte block counts
  // as one that cannot be locked, whatever the backend does with it.
  bool Allocate(uint64_t bytes) {
    if (bytes > SIZE_MAX) return false;
    owner_ = OwnedBlock::Allocate(os::kGhnd, static_cast<size_t>(bytes));
    if (!owner_) return false;
    lock_ = BlockLock(owner_.get());
    return lock_ && bytes != 0;
  }
  uint8_t* data() const { return lock_.data(); }
  // Unlocks the block and hands it to the caller.
  os::Handle Release() {
    lock_.Unlock();
    return owner_.Release();
  }

 private:
  OwnedBlock owner_;  // declared first so that the lock is released before the free
  BlockLock lock_;
};

}  // namespace rx
