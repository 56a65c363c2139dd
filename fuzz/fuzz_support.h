// Shared pieces of the fuzz targets: turning fuzz input into a DIB block (as
// given, or with its header repaired to fit the block so that the pixel loops
// run), occasional allocation failures, and the invariants every export keeps
// whatever its input: no block leaked, no lock left behind, the caller's source
// unchanged, a status code from the export's own table, and a result whose
// header promises no more bytes than its block holds.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "platform/testing/block_instruments.h"
#include "rastellox/rastellox.h"

namespace rxfuzz {

inline constexpr size_t kMaxBlock = 1 << 20;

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
  int32_t width = fdp.ConsumeIntegralInRange<int32_t>(1, 48);
  int32_t height = fdp.ConsumeIntegralInRange<int32_t>(1, 48);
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
  for (size_t i = 40; i < bytes && !raw.empty(); ++i) block[i] = raw[i % raw.size()];
  uint32_t header[10] = {40, uint32_t(width), uint32_t(height), 1u | (uint32_t(bits) << 16), tag,
                         uint32_t(stride * size_t(height)), 2835, 2835, clrUsed, 0};
  std::memcpy(block.data(), header, sizeof header);
  return block;
}

// Runs one call of an export on a source block and checks the invariants.
class Call {
 public:
  explicit Call(FuzzedDataProvider& fdp) : baseline_(RxLiveBlockCount()) {
    // One allocation in 16 fails somewhere in the call.
    if (fdp.ConsumeIntegralInRange<int>(0, 15) == 0)
      RxFailAllocation(fdp.ConsumeIntegralInRange<unsigned>(1, 6), 0);
  }
  ~Call() {
    RxFailAllocation(0, 0);
    Require(RxLiveBlockCount() == baseline_, "every block made by the call is freed");
  }
  // Checks the caller's source: unlocked and unchanged.
  static void CheckSource(HGLOBAL source, const std::vector<uint8_t>& before) {
    if (!source) return;
    Require((GlobalFlags(source) & GMEM_LOCKCOUNT) == 0, "the source is unlocked");
    Require(BytesOf(source) == before, "the source is unchanged");
  }
  // Checks and frees a result that is not the source: a live, unlocked block
  // that holds what its header describes. A result that copies the caller's
  // header is held to that only when the caller's block was; `ownHeader` marks
  // results whose header the export writes itself, which must always hold.
  static void Drop(HGLOBAL result, HGLOBAL source, const std::vector<uint8_t>& sourceBytes,
                   bool ownHeader = false) {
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
