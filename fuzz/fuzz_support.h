// Shared pieces of the fuzz targets: turning fuzz input into a DIB block (as
// given, or with its header repaired to fit the block so that the pixel loops
// run, up to 2048 pixels wide and, now and then, past 2^20 pixels), the kind of
// block it comes in (movable, fixed, of 0 bytes, locked by the caller),
// occasional allocation and lock failures, the fast paths chosen by the input,
// and the invariants every export keeps
// whatever its input: no block leaked, no lock left behind, the caller's source
// unchanged, a status code from the export's own table, and a result whose
// header promises no more bytes than its block holds.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "simd/dispatch.h"
#include "platform/testing/block_instruments.h"
#include "rastellox/rastellox.h"

namespace rxfuzz {

inline constexpr size_t kMaxBlock = 1 << 20;
// The pixel budget of a repaired image: enough for the large-image paths (the
// per-call tables that pay from 2^17 and 2^20 pixels), few enough that an input
// stays well inside a second under the sanitizers.
inline constexpr int64_t kMaxPixels = (int64_t{1} << 20) + (int64_t{1} << 16);
inline constexpr int32_t kMaxWidth = 2048;

inline void Require(bool condition, const char* what) {
  if (!condition) {
    fprintf(stderr, "invariant broken: %s\n", what);
    abort();
  }
}

inline bool OneOf(uint32_t code, std::initializer_list<uint32_t> codes) {
  for (uint32_t c : codes)
    if (c == code) return true;
  return false;
}

inline HGLOBAL BlockOf(const std::vector<uint8_t>& bytes) {
  HGLOBAL h = GlobalAlloc(GHND, bytes.size());
  if (!h) return nullptr;
  if (void* p = GlobalLock(h)) {
    if (!bytes.empty()) std::memcpy(p, bytes.data(), bytes.size());
    GlobalUnlock(h);
  }
  return h;
}

inline std::vector<uint8_t> BytesOf(HGLOBAL h) {
  std::vector<uint8_t> out;
  auto* p = static_cast<uint8_t*>(GlobalLock(h));
  if (!p) return out;
  out.assign(p, p + GlobalSize(h));
  GlobalUnlock(h);
  return out;
}

inline uint32_t Load32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// Whether a block with a 40-byte header holds the colour table and the rows that
// header describes (rows of the depth's stride, as many as |biHeight|). Blocks
// with another header size are not judged.
inline bool HoldsWhatItsHeaderSays(const std::vector<uint8_t>& block) {
  if (block.size() < 40) return false;
  const uint8_t* p = block.data();
  if (Load32(p) != 40) return true;
  const int64_t width = static_cast<int32_t>(Load32(p + 4));
  const int64_t height = static_cast<int32_t>(Load32(p + 8));
  const int64_t bits = p[14] | p[15] << 8;
  const uint64_t used = Load32(p + 32);
  const uint64_t entries = used ? used : bits == 1 ? 2 : bits == 4 ? 16 : bits == 8 ? 256 : 0;
  if (width < 0) return false;
  const uint64_t stride = static_cast<uint64_t>((bits * width + 31) / 32 * 4);
  const uint64_t rows = static_cast<uint64_t>(height < 0 ? -height : height);
  const unsigned __int128 need = (unsigned __int128)40 + entries * 4 + (unsigned __int128)stride * rows;
  return need <= block.size();
}

// The image block of one fuzz input. In repair mode the header is rewritten to
// a small valid geometry and the block sized to hold exactly what it promises;
// otherwise the bytes are taken as they come.
inline std::vector<uint8_t> DibBytes(FuzzedDataProvider& fdp) {
  bool repair = fdp.ConsumeBool();
  std::vector<uint8_t> raw = fdp.ConsumeBytes<uint8_t>(fdp.ConsumeIntegralInRange<size_t>(0, kMaxBlock));
  if (!repair) return raw;
  static const uint16_t kDepths[] = {1, 4, 8, 16, 24, 32};
  uint16_t bits = kDepths[fdp.ConsumeIntegralInRange<size_t>(0, 5)];
  // Mostly small images; one in 64 as large as the budget allows, with rows up
  // to 2048 pixels (the wide-row paths start at 256). Large inputs take up to a
  // second each under the sanitizers, so they are kept rare enough not to rule
  // the executions; the ones that reach new paths stay in the corpus.
  const bool large = fdp.ConsumeIntegralInRange<int>(0, 63) == 0;
  int32_t width = fdp.ConsumeIntegralInRange<int32_t>(1, large ? kMaxWidth : 48);
  int32_t height = fdp.ConsumeIntegralInRange<int32_t>(
      1, large ? static_cast<int32_t>(kMaxPixels / width) : 48);
  uint32_t tag = fdp.ConsumeIntegralInRange<uint32_t>(0, 3) == 0 ? fdp.ConsumeIntegralInRange<uint32_t>(10, 17) : 0;
  uint32_t entries = bits == 1 ? 2 : bits == 4 ? 16 : bits == 8 ? 256 : 0;
  // Now and then a colour table of its own length (a 24-bit image may carry one).
  uint32_t clrUsed = 0;
  if (fdp.ConsumeIntegralInRange<int>(0, 7) == 0) {
    clrUsed = fdp.ConsumeIntegralInRange<uint32_t>(1, 256);
    entries = clrUsed;
  }
  size_t stride = ((size_t(bits) * size_t(width) + 31) / 32) * 4;
  size_t bytes = 40 + 4 * size_t(entries) + stride * size_t(height);
  std::vector<uint8_t> block(bytes, 0);
  // The input's bytes, repeated over the block from byte 40 on.
  if (!raw.empty()) {
    for (size_t at = 40; at < bytes; at += raw.size())
      std::memcpy(block.data() + at, raw.data(), std::min(raw.size(), bytes - at));
  }
  uint32_t header[10] = {40, uint32_t(width), uint32_t(height), 1u | (uint32_t(bits) << 16), tag,
                         uint32_t(stride * size_t(height)), 2835, 2835, clrUsed, 0};
  std::memcpy(block.data(), header, sizeof header);
  return block;
}

// The level of the fast paths for the run, from one input byte: plain for a
// quarter of the inputs, else the baseline builds or the processor's widest.
inline void ChoosePaths(FuzzedDataProvider& fdp) {
  const auto choice = fdp.ConsumeIntegral<uint8_t>();
  using rx::simd::Level;
  rx::simd::LimitLevel((choice & 3) == 0 ? Level::kPlain
                       : (choice & 4) != 0 ? Level::kBaseline
                                           : Level::kAvx512);
}

// How the caller hands its image over.
enum class BlockKind { kMovable, kFixed, kEmpty, kCallerLocked };

// The caller's source block: the bytes in a movable block (mostly), a fixed
// one, a movable block of 0 bytes (which cannot be locked), or a movable block
// the caller keeps locked through the call.
class Source {
 public:
  Source(FuzzedDataProvider& fdp, const std::vector<uint8_t>& bytes) {
    const int pick = fdp.ConsumeIntegralInRange<int>(0, 15);
    kind_ = pick < 12 ? BlockKind::kMovable
            : pick == 12 ? BlockKind::kFixed
            : pick == 13 ? BlockKind::kEmpty
                         : BlockKind::kCallerLocked;
    if (kind_ == BlockKind::kEmpty) {
      block_ = GlobalAlloc(GHND, 0);
    } else if (kind_ == BlockKind::kFixed) {
      block_ = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, bytes.size());
      if (block_ && !bytes.empty()) std::memcpy(block_, bytes.data(), bytes.size());
    } else {
      block_ = BlockOf(bytes);
      if (kind_ == BlockKind::kCallerLocked && block_ && !GlobalLock(block_)) kind_ = BlockKind::kMovable;
    }
    before_ = kind_ == BlockKind::kEmpty ? std::vector<uint8_t>{} : bytes;
  }
  ~Source() {
    if (kind_ == BlockKind::kCallerLocked) GlobalUnlock(block_);
    GlobalFree(block_);
  }
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;

  HGLOBAL get() const { return block_; }
  // What the block held before the call.
  const std::vector<uint8_t>& bytes() const { return before_; }
  // The lock count the block must have after a call: the caller's own lock.
  unsigned LocksHeld() const { return kind_ == BlockKind::kCallerLocked ? 1 : 0; }

 private:
  BlockKind kind_ = BlockKind::kMovable;
  HGLOBAL block_ = nullptr;
  std::vector<uint8_t> before_;
};

// Ends the call's injected failures, so that the checks after it can lock.
inline void StopFailures() {
  RxFailAllocation(0, 0);
  RxFailLock(0, 0);
}

// Runs one call of an export on a source block and checks the invariants.
class Call {
 public:
  explicit Call(FuzzedDataProvider& fdp) : baseline_(RxLiveBlockCount()) {
    // One allocation in 16 fails somewhere in the call, and one lock in 32.
    if (fdp.ConsumeIntegralInRange<int>(0, 15) == 0)
      RxFailAllocation(fdp.ConsumeIntegralInRange<unsigned>(1, 6), 0);
    if (fdp.ConsumeIntegralInRange<int>(0, 31) == 0)
      RxFailLock(fdp.ConsumeIntegralInRange<unsigned>(1, 6), fdp.ConsumeBool() ? 1 : 0);
  }
  ~Call() {
    StopFailures();
    Require(RxLiveBlockCount() == baseline_, "every block made by the call is freed");
  }
  // Checks the caller's source: unlocked (or locked as the caller left it) and
  // unchanged.
  static void CheckSource(HGLOBAL source, const std::vector<uint8_t>& before, unsigned locks = 0) {
    StopFailures();
    if (!source) return;
    if ((GlobalFlags(source) & GMEM_DISCARDED) != 0) return;  // 0 bytes: nothing to read
    Require((GlobalFlags(source) & GMEM_LOCKCOUNT) == locks, "the source's lock count is restored");
    Require(BytesOf(source) == before, "the source is unchanged");
  }
  static void CheckSource(const Source& source) {
    CheckSource(source.get(), source.bytes(), source.LocksHeld());
  }
  // Checks and frees a result that is not the source: a live, unlocked block
  // that holds what its header describes. A result that copies the caller's
  // header is held to that only when the caller's block was; `ownHeader` marks
  // results whose header the export writes itself, which must always hold.
  static void Drop(HGLOBAL result, HGLOBAL source, const std::vector<uint8_t>& sourceBytes,
                   bool ownHeader = false) {
    StopFailures();
    if (result && result != source) {
      Require(GlobalSize(result) > 0, "a result is a live block");
      Require((GlobalFlags(result) & GMEM_LOCKCOUNT) == 0, "a result is returned unlocked");
      if (ownHeader || HoldsWhatItsHeaderSays(sourceBytes))
        Require(HoldsWhatItsHeaderSays(BytesOf(result)), "a result holds what its header says");
      GlobalFree(result);
    }
  }

 private:
  size_t baseline_;
};

}  // namespace rxfuzz
