// One table of every export that takes a DIB, each called with the block under
// test in one argument position and well-formed blocks everywhere else, shared
// by the malformed-input table, the failure sweep, the thread test and the
// padding test. An entry also names what the expectation model of the
// malformed-input test needs to know about it (family, parameters, status word).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "rastellox/platform_memory.h"
#include "rastellox/rastellox.h"

namespace robust {

// How an export checks and reads its source; the expectation model has one
// branch per family.
enum class Family {
  kConvertDib,
  kSplit,
  kMerge,
  kBrightness,
  kPixelAdjust,
  kConvolution,
  kDither,
  kOrdered,
};

// The well-formed image the malformed cases are made from.
enum class Base {
  kRgb24,   // 24-bit plain RGB
  kCmyk32,  // 32-bit, tagged as CMYK (12)
  kGrey8,   // 8-bit with a full table of 256 entries
};

// Where the export leaves its status code.
enum class StatusWord {
  kColor,     // lastColorError (GetLastColorConvertError)
  kFilter,    // lastFilterError
  kArgument,  // the convolution's status argument
  kNone,      // DitherOrdered: no status at all
};

struct CallResult {
  HGLOBAL result = nullptr;       // the returned handle, if the export returns one
  int value = 0;                  // SplitColorChannels' count, MergeColorChannels' flag
  std::vector<HGLOBAL> channels;  // the channel images of a successful split
  uint32_t status = 0;            // the code in the export's own status word
  uint32_t colorWord = 0;         // both status words of the thread after the call
  uint32_t filterWord = 0;
  bool succeeded() const { return result != nullptr || value > 0; }
};

struct ExportCall {
  std::string name;
  Family family;
  Base base;
  StatusWord word;
  // Parameters the expectation model reads.
  uint32_t fromId = 0, toId = 0;  // ConvertDIBColorSpace
  uint8_t spaceId = 0;            // split and merge
  int position = 0;               // merge: 0..3 a channel, 4 the target
  bool createNew = true;          // convolution
  int bits = 0;                   // dither target depth
  // The codes a failed allocation or lock inside the call may leave (what the
  // export documents for those failures), and whether one failed allocation is
  // absorbed by the export's single retry.
  std::vector<uint32_t> allocationCodes = {};
  std::vector<uint32_t> lockCodes = {};
  bool retriesAllocation = false;
  // Calls the export with `block` in the position under test. Sets both
  // status words to sentinels first, so that a word the export must clear or
  // leave alone shows what it did.
  std::function<CallResult(HGLOBAL block)> invoke = nullptr;
};

inline constexpr uint32_t kColorSentinel = 0xC0C0C0C0u;
inline constexpr uint32_t kFilterSentinel = 0xF1F1F1F1u;

// The calls with the blocks they need besides the one under test (the other
// channels and the target of a merge, a kernel file). Not copyable: the calls
// refer to the table's own blocks.
class ExportTable {
 public:
  ExportTable();
  ~ExportTable();
  // The names of the calls, in table order, without making any block (safe
  // before main, for naming parameterised tests).
  static std::vector<std::string> CallNames();
  ExportTable(const ExportTable&) = delete;
  ExportTable& operator=(const ExportTable&) = delete;

  const std::vector<ExportCall>& calls() const { return calls_; }
  // The merge targets back to their blank state; call outside any measured run
  // (it locks blocks).
  void ResetCompanions();
  // The blocks of the table itself, whose lock counts must stay 0.
  const std::vector<HGLOBAL>& companions() const { return companions_; }
  // The block a merge call writes into when `block` is under test: the block
  // itself when the target is under test, else the table's own target. Null
  // for the other exports.
  HGLOBAL MergeTarget(const ExportCall& call, HGLOBAL block) const;

 private:
  struct Unprepared {};
  explicit ExportTable(Unprepared);
  void AddCalls();

  std::vector<ExportCall> calls_;
  std::vector<HGLOBAL> companions_;
  std::vector<uint8_t> blankTarget_;
  HGLOBAL channels_[4] = {};
  HGLOBAL targets_[4] = {};  // one merge target per channel position
  std::string kernelPath_;
};

// The bytes of every block a successful call produced, in a fixed order (the
// returned block, the channels, or the merge target), and frees the blocks the
// call made (never `input` or a companion). `mergeTarget` is the block a merge
// wrote into (ExportTable::MergeTarget), null for the other exports.
std::vector<std::vector<uint8_t>> CollectOutputs(CallResult& outcome, HGLOBAL input,
                                                 HGLOBAL mergeTarget);
// Frees whatever a call returned that is not `input`, without reading it.
void FreeOutputs(CallResult& outcome, HGLOBAL input);

// The well-formed bytes of a base image: 40-byte header, colour table, rows.
// Width 5 and height 3 unless given; seeded random payload.
std::vector<uint8_t> BaseImageBytes(Base base, uint32_t seed, int32_t width = 5,
                                    int32_t height = 3);

// A movable block holding `bytes` (a block of 0 bytes for an empty vector).
HGLOBAL BlockOf(const std::vector<uint8_t>& bytes);
std::vector<uint8_t> BytesOf(HGLOBAL block);

}  // namespace robust
