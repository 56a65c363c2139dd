// One uniform allocation and lock failure sweep over every export that takes a
// DIB, on inputs the family sweeps do not use: odd widths whose rows carry
// padding, a single pixel, a 24-bit image that announces a colour table, a
// top-down image for the filter. For each site (the nth allocation or lock,
// failed once and from then on, until a run no longer reaches an nth site) the
// call either fails with one of the codes its export documents for that kind
// of failure, or, when the site is never reached or the export's one retry
// absorbs a single failed allocation, gives exactly the undisturbed result.
// Every run ends with no block of the call's left alive, every lock count back
// at 0, the caller's blocks unchanged and the other status word untouched.
//
// The families' own sweeps go further for their exports, with the exact code
// of every site in order: tests/convert/failure_sweep_test.cpp (conversion,
// split, merge), tests/adjust/faults_test.cpp (the adjustments with and
// without dialogs), tests/filter/faults_test.cpp (both convolution forms),
// tests/dither/exports_test.cpp DitherFaults and tests/dither/ordered_test.cpp
// (all eleven dithers), tests/frame/dib_routines_test.cpp (DuplicateDib and the
// allocation routines).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <cstring>
#include <string>
#include <vector>

#include "export_calls.h"
#include "test_dib.h"

namespace robust {
namespace {

using rxtest::FailureKind;
using rxtest::FailureSite;

struct Input {
  std::string name;
  std::vector<uint8_t> bytes;
};

void Set32(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

// A few inputs each call accepts, for its base image.
std::vector<Input> InputsFor(const ExportCall& call) {
  std::vector<Input> inputs;
  if (call.family == Family::kMerge && call.position < 4) {
    // The other channels are 5 x 3: only that geometry merges.
    inputs.push_back({"5 x 3", BaseImageBytes(call.base, 7)});
    return inputs;
  }
  inputs.push_back({"7 x 5", BaseImageBytes(call.base, 11, 7, 5)});
  if (call.family == Family::kMerge) {  // a target at least as large as the 5 x 3 channels
    inputs.push_back({"33 x 4", BaseImageBytes(call.base, 12, 33, 4)});
    return inputs;
  }
  inputs.push_back({"1 x 1", BaseImageBytes(call.base, 12, 1, 1)});
  if (call.base == Base::kRgb24 && call.family != Family::kDither && call.family != Family::kConvertDib &&
      call.family != Family::kSplit) {
    // Five colour-table entries before the rows (the filter reads its rows at
    // 40 whatever the header says; the others after the table).
    std::vector<uint8_t> b = BaseImageBytes(call.base, 13, 6, 4);
    b.insert(b.begin() + 40, 20, uint8_t{0x3C});
    Set32(b, 32, 5);
    inputs.push_back({"6 x 4 with a 5-entry table", b});
  }
  if (call.family == Family::kConvolution) {
    std::vector<uint8_t> b = BaseImageBytes(call.base, 14, 9, 6);
    Set32(b, 8, static_cast<uint32_t>(-6));
    inputs.push_back({"9 x 6 top-down", b});
  }
  return inputs;
}

bool Contains(const std::vector<uint32_t>& codes, uint32_t code) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

void Restore(HGLOBAL block, const std::vector<uint8_t>& bytes) {
  auto* p = static_cast<uint8_t*>(GlobalLock(block));
  ASSERT_NE(p, nullptr);
  std::memcpy(p, bytes.data(), bytes.size());
  GlobalUnlock(block);
}

int g_runs = 0;

class FailureSweep : public ::testing::TestWithParam<size_t> {};

TEST_P(FailureSweep, EverySiteFailsWithItsCodeAndReleasesEverything) {
  ExportTable table;
  const ExportCall& call = table.calls()[GetParam()];
  int runs = 0;
  for (const Input& input : InputsFor(call)) {
    SCOPED_TRACE(call.name + ", " + input.name);
    HGLOBAL block = BlockOf(input.bytes);
    const HGLOBAL mergeTarget = table.MergeTarget(call, block);
    // The undisturbed result.
    table.ResetCompanions();
    CallResult good = call.invoke(block);
    ASSERT_TRUE(good.succeeded()) << "refused with " << good.status;
    ASSERT_EQ(good.status, 0u);
    const auto expected = CollectOutputs(good, block, mergeTarget);
    Restore(block, input.bytes);
    table.ResetCompanions();

    const size_t live = RxLiveBlockCount();
    CallResult r;
    unsigned allocations = 0, locks = 0;
    runs += rxtest::SweepFailures(
        [&] {
          r = call.invoke(block);
          allocations = RxAllocationCount();
          locks = RxLockCount();
        },
        [&](const FailureSite& site) {
          SCOPED_TRACE(site.Describe());
          const bool allocation = site.kind == FailureKind::kAllocation;
          const bool reached = (allocation ? allocations : locks) >= site.n;
          if (call.word != StatusWord::kColor) {
            EXPECT_EQ(r.colorWord, kColorSentinel) << "lastColorError was touched";
          }
          if (call.word != StatusWord::kFilter) {
            EXPECT_EQ(r.filterWord, kFilterSentinel) << "lastFilterError was touched";
          }
          if (r.succeeded()) {
            const bool absorbed = allocation && !site.persistent && call.retriesAllocation;
            EXPECT_TRUE(!reached || absorbed) << "a result despite the failure";
            EXPECT_EQ(r.status, 0u);
            EXPECT_TRUE(CollectOutputs(r, block, mergeTarget) == expected) << "not the undisturbed result";
          } else {
            EXPECT_TRUE(reached) << "failed with " << r.status << " although no site failed";
            EXPECT_TRUE(Contains(allocation ? call.allocationCodes : call.lockCodes, r.status))
                << "status " << r.status;
            FreeOutputs(r, block);
          }
          EXPECT_EQ(RxLiveBlockCount(), live) << "a block was left alive";
          EXPECT_EQ(GlobalFlags(block) & GMEM_LOCKCOUNT, 0u) << "the input was left locked";
          for (HGLOBAL companion : table.companions())
            EXPECT_EQ(GlobalFlags(companion) & GMEM_LOCKCOUNT, 0u) << "a companion was left locked";
          if (BytesOf(block) != input.bytes) {
            // Only a successful in-place filter or merge into the target may
            // change its input; put it back for the next run.
            const bool writes = (call.family == Family::kConvolution && !call.createNew) ||
                                (call.family == Family::kMerge && call.position == 4);
            EXPECT_TRUE(writes) << "the caller's block was changed";
            Restore(block, input.bytes);
          }
          table.ResetCompanions();
        });
    GlobalFree(block);
  }
  RecordProperty("runs", runs);
  std::printf("[ sweep    ] %s: %d runs\n", call.name.c_str(), runs);
  g_runs += runs;
}

const std::vector<std::string>& CallNames() {
  static const std::vector<std::string> names = ExportTable::CallNames();
  return names;
}

std::string NameOf(const ::testing::TestParamInfo<size_t>& info) {
  std::string name;
  for (char ch : CallNames()[info.param]) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(EveryExport, FailureSweep, ::testing::Range(size_t{0}, CallNames().size()), NameOf);

// The exports that take no block allocate and lock nothing, so no failure can
// reach them: a sweep of them would have no site.
TEST(FailureSweep, ExportsWithoutBlocksReachNoSite) {
  GetLastColorConvertError();  // the thread's record exists before counting
  struct Case {
    const char* name;
    std::function<void()> call;
  };
  const BYTE rgb[3] = {200, 100, 50};
  const Case cases[] = {
      {"GetLastColorConvertError", [] { GetLastColorConvertError(); }},
      {"GetRastelloVersion",
       [] {
         char text[16];
         GetRastelloVersion(text, sizeof text);
       }},
      {"RGBtoLAB", [&] {
         BYTE out[3];
         RGBtoLAB(out, rgb);
       }},
      {"RGBtoCMYK", [&] { RGBtoCMYK(rgb); }},
      {"ConvertColorSpace", [&] {
         BYTE out[4] = {};
         ConvertColorSpace(rgb, out, 3, 1, 4, 0, nullptr);
       }},
  };
  for (const Case& c : cases) {
    RxFailAllocation(0, 0);  // restarts both counts
    c.call();
    EXPECT_EQ(RxAllocationCount(), 0u) << c.name;
    EXPECT_EQ(RxLockCount(), 0u) << c.name;
  }
}

class TotalReport : public ::testing::Environment {
 public:
  void TearDown() override { std::printf("[ sweep    ] failure sweep: %d runs in all\n", g_runs); }
};
const auto* const kReport = ::testing::AddGlobalTestEnvironment(new TotalReport);

}  // namespace
}  // namespace robust
