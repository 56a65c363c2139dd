// Sixteen threads at once, each making a thousand calls drawn from every export
// that takes a DIB, on good and bad inputs, for three seeds. Each call's result
// and both status words afterwards must be what the same sequence of calls
// gives when it runs alone on one thread: no thread sees another's status, no
// result depends on what runs beside it. Built with ThreadSanitizer (ci/tsan.sh
// runs the tests labelled "threads"), the run must also raise no report.
//
// That per-thread records are freed with their threads, for 2,000 short-lived
// threads, is tested by the foundation: tests/frame/thread_context_test.cpp,
// ThreadContext.TwoThousandShortLivedThreadsLeaveNothingBehind (also labelled
// "threads").
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "export_calls.h"

namespace robust {
namespace {

constexpr int kThreads = 16;
constexpr int kCallsPerThread = 1000;
constexpr uint32_t kSeeds[] = {1, 2, 3};

void Set32(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

// The inputs a call may draw for its base image: some it accepts, some it
// refuses (truncated rows, a core header size, a tag, no block at all).
struct InputSet {
  std::vector<std::vector<uint8_t>> byBase[3];  // indexed by Base; an empty vector is a null handle
};

InputSet MakeInputs() {
  InputSet set;
  for (Base base : {Base::kRgb24, Base::kCmyk32, Base::kGrey8}) {
    auto& list = set.byBase[int(base)];
    list.push_back(BaseImageBytes(base, 21, 5, 3));  // merges with the table's channels
    list.push_back(BaseImageBytes(base, 22, 7, 5));
    list.push_back(BaseImageBytes(base, 23, 1, 1));
    list.push_back(BaseImageBytes(base, 24, 13, 9));
    std::vector<uint8_t> truncated = BaseImageBytes(base, 25, 5, 3);
    truncated.pop_back();
    list.push_back(truncated);
    std::vector<uint8_t> core = BaseImageBytes(base, 26, 5, 3);
    Set32(core, 0, 12);
    list.push_back(core);
    std::vector<uint8_t> tagged = BaseImageBytes(base, 27, 5, 3);
    Set32(tagged, 16, 15);
    list.push_back(tagged);
    list.push_back({});
  }
  return set;
}

struct Record {
  size_t call = 0;
  size_t input = 0;
  bool succeeded = false;
  uint32_t status = 0, colorWord = 0, filterWord = 0, lastColorError = 0;
  uint64_t outputs = 0;  // FNV-1a of every output byte

  bool operator==(const Record&) const = default;
};

uint64_t Fingerprint(const std::vector<std::vector<uint8_t>>& outputs) {
  uint64_t h = 1469598103934665603ull;
  for (const auto& out : outputs) {
    for (uint8_t b : out) h = (h ^ b) * 1099511628211ull;
    h = (h ^ out.size()) * 1099511628211ull;
  }
  return h;
}

// One thread's sequence of calls, drawn from `seed`.
std::vector<Record> RunSequence(const InputSet& inputs, uint32_t seed) {
  ExportTable table;
  std::mt19937 rng(seed);
  std::vector<Record> records;
  records.reserve(kCallsPerThread);
  for (int i = 0; i < kCallsPerThread; ++i) {
    Record rec;
    rec.call = rng() % table.calls().size();
    const ExportCall& call = table.calls()[rec.call];
    const auto& candidates = inputs.byBase[int(call.base)];
    rec.input = rng() % candidates.size();
    const std::vector<uint8_t>& bytes = candidates[rec.input];
    table.ResetCompanions();
    HGLOBAL block = bytes.empty() ? nullptr : BlockOf(bytes);
    CallResult r = call.invoke(block);
    rec.succeeded = r.succeeded();
    rec.status = r.status;
    rec.colorWord = r.colorWord;
    rec.filterWord = r.filterWord;
    rec.lastColorError = GetLastColorConvertError();
    rec.outputs = Fingerprint(CollectOutputs(r, block, table.MergeTarget(call, block)));
    FreeOutputs(r, block);
    if (block) GlobalFree(block);
    records.push_back(rec);
  }
  return records;
}

TEST(Threads, SixteenThreadsGiveWhatEachSequenceGivesAlone) {
  const InputSet inputs = MakeInputs();
  const size_t live = RxLiveBlockCount();
  int compared = 0;
  for (uint32_t seed : kSeeds) {
    std::vector<std::vector<Record>> together(kThreads);
    {
      std::vector<std::thread> threads;
      for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] { together[size_t(t)] = RunSequence(inputs, seed * 1000 + uint32_t(t)); });
      for (auto& th : threads) th.join();
    }
    for (int t = 0; t < kThreads; ++t) {
      const std::vector<Record> alone = RunSequence(inputs, seed * 1000 + uint32_t(t));
      ASSERT_EQ(together[size_t(t)].size(), alone.size());
      int successes = 0;
      for (size_t i = 0; i < alone.size(); ++i) {
        const Record& a = together[size_t(t)][i];
        const Record& b = alone[i];
        EXPECT_TRUE(a == b) << "seed " << seed << ", thread " << t << ", call " << i << " ("
                            << ExportTable::CallNames()[b.call] << ", input " << b.input << "): status " << a.status
                            << " vs " << b.status << ", words " << a.colorWord << "/" << a.filterWord << " vs "
                            << b.colorWord << "/" << b.filterWord;
        successes += b.succeeded ? 1 : 0;
        ++compared;
      }
      // The mix holds both outcomes, so that status words really vary.
      EXPECT_GT(successes, kCallsPerThread / 5);
      EXPECT_LT(successes, kCallsPerThread * 4 / 5);
    }
  }
  RecordProperty("calls", compared);
  EXPECT_EQ(RxLiveBlockCount(), live);
}

}  // namespace
}  // namespace robust
