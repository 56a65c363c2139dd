// Every block an export hands back, for widths whose rows end in padding: the
// padding bytes after each row's last pixel are zero (and so are the unused
// low bits of a 1- or 4-bit row's last byte), and every byte of the block is
// initialised. Outside valgrind the second part is the zero check and the
// checksum below; under valgrind (ci/valgrind.sh) memcheck is also asked about
// every byte, so a value copied from uninitialised memory into a result fails
// the run.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#if __has_include(<valgrind/memcheck.h>)
#include <valgrind/memcheck.h>
#define RX_CHECK_DEFINED(p, n) VALGRIND_CHECK_MEM_IS_DEFINED(p, n)
#else
#define RX_CHECK_DEFINED(p, n) ((void)0)
#endif

#include "export_calls.h"

namespace robust {
namespace {

uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

// The first row byte, stride and row count of a block with a 40-byte header,
// or false when the block is not one whose rows can be found.
struct Rows {
  size_t offset = 0, stride = 0, rows = 0, usedBits = 0;
};
bool FindRows(const std::vector<uint8_t>& b, Rows& out) {
  if (b.size() < 40 || Get32(b, 0) != 40) return false;
  const auto width = static_cast<int32_t>(Get32(b, 4));
  const auto height = static_cast<int32_t>(Get32(b, 8));
  uint16_t bits;
  std::memcpy(&bits, b.data() + 14, 2);
  if (width <= 0 || height == 0) return false;
  const uint32_t used = Get32(b, 32);
  const size_t entries = used ? used : bits == 1 ? 2 : bits == 4 ? 16 : bits == 8 ? 256 : 0;
  out.offset = 40 + 4 * entries;
  out.stride = (size_t(bits) * size_t(width) + 31) / 32 * 4;
  out.rows = size_t(height < 0 ? -int64_t{height} : height);
  out.usedBits = size_t(bits) * size_t(width);
  return out.offset + out.stride * out.rows <= b.size();
}

// Checks one output; returns a checksum that depends on every byte, so that
// memcheck sees each of them used.
uint32_t CheckOutput(const std::vector<uint8_t>& b, const std::string& what) {
  RX_CHECK_DEFINED(b.data(), b.size());
  uint32_t sum = 0;
  for (uint8_t v : b) sum = sum * 31 + v;
  Rows rows;
  if (!FindRows(b, rows)) {
    ADD_FAILURE() << what << ": a result whose rows cannot be found";
    return sum;
  }
  const size_t fullBytes = rows.usedBits / 8;
  const size_t tailBits = rows.usedBits % 8;
  for (size_t r = 0; r < rows.rows; ++r) {
    const uint8_t* row = b.data() + rows.offset + r * rows.stride;
    size_t first = fullBytes;
    if (tailBits != 0) {
      const auto unused = static_cast<uint8_t>(0xFF >> tailBits);
      EXPECT_EQ(row[fullBytes] & unused, 0) << what << ", row " << r << ": bits after the last pixel";
      first = fullBytes + 1;
    }
    for (size_t i = first; i < rows.stride; ++i)
      EXPECT_EQ(row[i], 0) << what << ", row " << r << ", padding byte " << i - first;
  }
  return sum;
}

TEST(ReturnedBlocks, PaddingIsZeroAndEveryByteIsInitialised) {
  ExportTable table;
  uint32_t checksum = 0;
  int outputs = 0;
  for (const ExportCall& call : table.calls()) {
    std::vector<std::pair<int32_t, int32_t>> sizes = {{1, 1}, {2, 3}, {3, 2}, {5, 3}, {7, 4}, {9, 1}, {33, 2}};
    if (call.family == Family::kMerge) {
      // The channels are 5 x 3; a target must be at least that large.
      sizes = call.position < 4 ? std::vector<std::pair<int32_t, int32_t>>{{5, 3}}
                                : std::vector<std::pair<int32_t, int32_t>>{{5, 3}, {6, 3}, {7, 5}, {33, 4}};
    }
    for (const auto& [w, h] : sizes) {
      const std::string what = call.name + ", " + std::to_string(w) + " x " + std::to_string(h);
      HGLOBAL block = BlockOf(BaseImageBytes(call.base, uint32_t(w * 100 + h), w, h));
      table.ResetCompanions();
      CallResult r = call.invoke(block);
      EXPECT_TRUE(r.succeeded()) << what << ": refused with " << r.status;
      for (const auto& out : CollectOutputs(r, block, table.MergeTarget(call, block))) {
        checksum ^= CheckOutput(out, what);
        ++outputs;
      }
      FreeOutputs(r, block);
      GlobalFree(block);
    }
  }
  RecordProperty("outputs", outputs);
  RecordProperty("checksum", std::to_string(checksum));
}

}  // namespace
}  // namespace robust
