// Result blocks may be reused memory that the library does not clear because the
// export writes every byte of it, padding included. Shown here for every export
// that makes or fills an image: the blocks allocated for overwriting are filled
// with a pattern before the export sees them, and every output must come out
// byte for byte as with zero-filled blocks. A byte the export forgot (a padding
// byte, an unused colour table entry, a header field) shows up as the pattern.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "export_calls.h"
#include "kernels/color_spaces.h"
#include "platform/posix/block_storage.h"

namespace robust {
namespace {

namespace storage = rx::os::posix::testing;

struct FillGuard {
  explicit FillGuard(int pattern) { storage::SetOverwriteFill(pattern); }
  ~FillGuard() { storage::SetOverwriteFill(-1); }
};

std::vector<std::vector<uint8_t>> Outputs(ExportTable& table, const ExportCall& call, HGLOBAL block,
                                          int fill) {
  FillGuard guard(fill);
  table.ResetCompanions();
  CallResult r = call.invoke(block);
  EXPECT_TRUE(r.succeeded()) << call.name << ": refused with " << r.status;
  return CollectOutputs(r, block, table.MergeTarget(call, block));
}

std::vector<std::pair<int32_t, int32_t>> SizesFor(const ExportCall& call) {
  if (call.family == Family::kMerge) {
    // The channels are 5 x 3; a target must be at least that large.
    return call.position < 4 ? std::vector<std::pair<int32_t, int32_t>>{{5, 3}}
                             : std::vector<std::pair<int32_t, int32_t>>{{5, 3}, {7, 5}, {33, 4}};
  }
  // Widths whose rows end in every amount of padding, and one image of more than
  // a mebibyte, whose blocks come from the reused large mappings.
  return {{1, 1}, {2, 3}, {3, 2}, {5, 3}, {7, 4}, {33, 2}, {701, 503}};
}

TEST(ReusedBlocks, EveryOutputIsTheSameOverAPatternAsOverZeroes) {
  ExportTable table;
  int compared = 0;
  for (const ExportCall& call : table.calls()) {
    for (const auto& [w, h] : SizesFor(call)) {
      const std::string what = call.name + ", " + std::to_string(w) + " x " + std::to_string(h);
      const std::vector<uint8_t> input = BaseImageBytes(call.base, uint32_t(w * 100 + h), w, h);
      std::vector<std::vector<uint8_t>> reference;
      for (int fill : {0x00, 0xA5, 0x5A, 0xFF}) {
        HGLOBAL block = BlockOf(input);  // fresh each time: some exports work in place
        std::vector<std::vector<uint8_t>> outputs = Outputs(table, call, block, fill);
        GlobalFree(block);
        if (fill == 0x00) {
          reference = std::move(outputs);
          continue;
        }
        ASSERT_EQ(outputs.size(), reference.size()) << what << ", fill " << fill;
        for (size_t i = 0; i < outputs.size(); ++i) {
          ASSERT_EQ(outputs[i].size(), reference[i].size()) << what << ", output " << i;
          size_t firstDifference = 0;
          while (firstDifference < outputs[i].size() &&
                 outputs[i][firstDifference] == reference[i][firstDifference])
            ++firstDifference;
          EXPECT_EQ(firstDifference, outputs[i].size())
              << what << ", output " << i << ", fill 0x" << std::hex << fill
              << ": first byte that depends on the block's old contents";
          ++compared;
        }
      }
    }
  }
  EXPECT_GT(compared, 0);
}

// The conversion of every ordered pair of ids, whose results are copies of the
// source with every pixel rewritten (24-bit models) or new 32-bit blocks: the
// table above has only a few of the pairs.
TEST(ReusedBlocks, EveryConversionPairIsTheSameOverAPatternAsOverZeroes) {
  using rx::kernels::kColorSpaces;
  for (const auto& from : kColorSpaces) {
    for (const auto& to : kColorSpaces) {
      if (from.id == to.id || from.id == rx::kernels::kCmykUcrId) continue;
      for (const auto& [w, h] : std::vector<std::pair<int32_t, int32_t>>{
               {1, 2}, {2, 3}, {3, 1}, {5, 3}, {33, 2}, {701, 503}}) {
        const std::string what = std::to_string(from.id) + " to " + std::to_string(to.id) + ", " +
                                 std::to_string(w) + " x " + std::to_string(h);
        std::vector<uint8_t> input =
            BaseImageBytes(from.pixelBytes == 4 ? Base::kCmyk32 : Base::kRgb24, from.id * 16 + to.id, w, h);
        std::memcpy(input.data() + 16, &from.tag, 4);  // biCompression: the source's model
        std::vector<uint8_t> reference;
        for (int fill : {0x00, 0xA5, 0x5A}) {
          HGLOBAL block = BlockOf(input);
          HGLOBAL result = nullptr;
          {
            FillGuard guard(fill);
            result = ConvertDIBColorSpace(block, from.id, to.id, 0, nullptr);
          }
          ASSERT_NE(result, nullptr) << what << ": status " << GetLastColorConvertError();
          std::vector<uint8_t> bytes = BytesOf(result);
          GlobalFree(result);
          GlobalFree(block);
          if (fill == 0x00) {
            reference = std::move(bytes);
          } else {
            EXPECT_TRUE(bytes == reference) << what << ", fill " << fill;
          }
        }
      }
    }
  }
}

// The same through real reuse, with no test fill: before each call, blocks of the
// results' sizes are made without GMEM_ZEROINIT (so filled with the layer's
// non-zero pattern) and freed, which leaves cached mappings full of that pattern
// for the call's own results to be made from.
TEST(ReusedBlocks, ResultsMadeFromCachedBlocksWithOldBytesAreTheSame) {
  ExportTable table;
  for (const ExportCall& call : table.calls()) {
    if (call.family == Family::kMerge) continue;
    const std::vector<uint8_t> input = BaseImageBytes(call.base, 7, 701, 503);
    std::vector<std::vector<uint8_t>> reference;
    {
      HGLOBAL block = BlockOf(input);
      reference = Outputs(table, call, block, 0x00);
      GlobalFree(block);
    }
    for (int round = 0; round < 2; ++round) {
      std::vector<HGLOBAL> scribbled;
      for (const std::vector<uint8_t>& out : reference)
        scribbled.push_back(GlobalAlloc(GMEM_MOVEABLE, out.size()));
      for (HGLOBAL h : scribbled) GlobalFree(h);
      EXPECT_GT(storage::CachedStorageBytes(), 0u) << call.name;

      HGLOBAL block = BlockOf(input);
      table.ResetCompanions();
      CallResult r = call.invoke(block);
      ASSERT_TRUE(r.succeeded()) << call.name;
      EXPECT_TRUE(CollectOutputs(r, block, table.MergeTarget(call, block)) == reference)
          << call.name << ", round " << round;
      GlobalFree(block);
    }
  }
}

}  // namespace
}  // namespace robust
