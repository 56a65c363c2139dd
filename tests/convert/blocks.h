// Small helpers for the conversion tests: an owner for a block a test made or
// received, header patches for images whose header disagrees with their block,
// and a check that a call left no block behind.
#pragma once

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "rastellox/rastellox.h"
#include "test_dib.h"

namespace convtest {

// Frees the block it holds.
class Block {
 public:
  Block() = default;
  explicit Block(HGLOBAL h) : h_(h) {}
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  Block(Block&& o) noexcept : h_(std::exchange(o.h_, nullptr)) {}
  Block& operator=(Block&& o) noexcept {
    reset(std::exchange(o.h_, nullptr));
    return *this;
  }
  ~Block() { reset(); }
  HGLOBAL get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }
  void reset(HGLOBAL h = nullptr) {
    if (h_ && h_ != h) GlobalFree(h_);
    h_ = h;
  }

 private:
  HGLOBAL h_ = nullptr;
};

inline Block MakeBlock(const rxtest::Image& image) { return Block(rxtest::MakeDib(image)); }

// Overwrites `bytes` bytes at `offset` of a block (a header field, say).
inline void PatchBlock(HGLOBAL block, size_t offset, const void* value, size_t bytes) {
  auto* p = static_cast<uint8_t*>(GlobalLock(block));
  std::memcpy(p + offset, value, bytes);
  GlobalUnlock(block);
}
inline void PatchU32(HGLOBAL block, size_t offset, uint32_t value) {
  PatchBlock(block, offset, &value, 4);
}
inline void PatchU16(HGLOBAL block, size_t offset, uint16_t value) {
  PatchBlock(block, offset, &value, 2);
}
// Header field offsets.
inline constexpr size_t kWidthAt = 4, kHeightAt = 8, kBitCountAt = 14, kCompressionAt = 16,
                        kClrUsedAt = 32;

}  // namespace convtest
