// Every allocation and lock a convolution request makes, failed once and from
// then on: the request either succeeds with the right image (a failed allocation
// is asked for once more) or returns null with its code, and in every case every
// block it made is freed and every lock released.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "convolution_calls.h"
#include "reference.h"
#include "test_dib.h"

namespace filter_test {
namespace {

namespace fs = std::filesystem;

struct SweepCase {
  const char* name;
  bool narrow;         // through ColorConvolutionA
  UINT createNew;
  WORD kind;
  std::vector<short> kernel;
};

// The request's sites in their order, walked for one failure pattern: the A
// form's name buffer and its lock (a loss leaves no name, which only a kernel
// file cannot do without), the source lock, the ring (asked for twice) and its
// lock, the result (asked for twice) and its lock.
UINT ExpectedStatus(const SweepCase& c, const rxtest::FailureSite& site) {
  unsigned allocations = 0, locks = 0;
  auto fails = [&site](rxtest::FailureKind kind, unsigned& count) {
    if (site.kind != kind) return false;
    ++count;
    return count == site.n || (site.persistent && count > site.n);
  };
  auto allocationFails = [&] { return fails(rxtest::FailureKind::kAllocation, allocations); };
  auto lockFails = [&] { return fails(rxtest::FailureKind::kLock, locks); };
  bool nameLost = false;
  if (c.narrow) nameLost = allocationFails() || lockFails();
  if (lockFails()) return 17;
  if (nameLost && c.kind == 2) return 8;
  if (allocationFails() && allocationFails()) return 1;
  if (lockFails()) return 17;
  if (c.createNew) {
    if (allocationFails() && allocationFails()) return 1;
    if (lockFails()) return 17;
  }
  return 0;
}

class FaultSweep : public ::testing::TestWithParam<SweepCase> {};

TEST_P(FaultSweep, EverySiteFailsCleanly) {
  const SweepCase& c = GetParam();
  // A name of its own: ctest runs the cases as parallel processes.
  const fs::path kernelPath = fs::temp_directory_path() /
                              ("rastellox-fault-sweep-" + std::string(c.name) + "-" +
                               std::to_string(std::random_device{}()) + ".krn");
  {
    std::ofstream out(kernelPath, std::ios::binary);
    const uint8_t bytes[20] = {0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0, 8, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 4, 0};
    out.write(reinterpret_cast<const char*>(bytes), sizeof bytes);
  }
  const std::u16string wideName = kernelPath.u16string();
  const std::string narrowName = kernelPath.string();

  const rxtest::Image image = rxtest::RandomImage(9, 7, 24, 40);
  // Expected pixels, from a run with nothing failing.
  HGLOBAL reference = rxtest::MakeDib(image);
  UINT referenceStatus = 99;
  auto call = [&](HGLOBAL source, UINT* status) {
    short* kernel = c.kernel.empty() ? nullptr : const_cast<short*>(c.kernel.data());
    if (c.narrow)
      return ColorConvolutionA(source, c.createNew, 1, c.kind, 3, narrowName.c_str(), kernel,
                               status, 0, nullptr);
    return ColorConvolutionW(source, c.createNew, 1, c.kind, 3,
                             reinterpret_cast<const WCHAR*>(wideName.c_str()), kernel, status, 0,
                             nullptr);
  };
  HGLOBAL expectedBlock = call(reference, &referenceStatus);
  ASSERT_NE(expectedBlock, nullptr);
  ASSERT_EQ(referenceStatus, 0u);
  const std::vector<uint8_t> expected = rxtest::BlockBytes(expectedBlock);
  if (expectedBlock != reference) GlobalFree(expectedBlock);
  GlobalFree(reference);

  HGLOBAL source = rxtest::MakeDib(image);
  const std::vector<uint8_t> original = rxtest::BlockBytes(source);
  const size_t baseline = RxLiveBlockCount();
  HGLOBAL result = nullptr;
  UINT status = 99;
  const int runs = rxtest::SweepFailures(
      [&] { result = call(source, &status); },
      [&](const rxtest::FailureSite& site) {
        SCOPED_TRACE(site.Describe());
        const UINT want = ExpectedStatus(c, site);
        EXPECT_EQ(status, want);
        EXPECT_EQ(result != nullptr, want == 0);
        EXPECT_EQ(rxtest::LockCountOf(source), 0u);
        if (result != nullptr) {
          EXPECT_EQ(rxtest::LockCountOf(result), 0u);
          EXPECT_EQ(rxtest::BlockBytes(result), expected) << "the filtered image";
          if (result != source) GlobalFree(result);
        }
        if (c.createNew || result == nullptr) {
          EXPECT_EQ(rxtest::BlockBytes(source), original);
        }
        EXPECT_EQ(RxLiveBlockCount(), baseline) << "a block was left behind";
        // In place, a successful run changed the source: start the next from the
        // original again.
        auto* p = static_cast<uint8_t*>(GlobalLock(source));
        std::copy(original.begin(), original.end(), p);
        GlobalUnlock(source);
        result = nullptr;
        status = 99;
      });
  EXPECT_GE(runs, 8) << "the sites were reached";
  GlobalFree(source);
  fs::remove(kernelPath);
}

const std::vector<short> kSharpen = {0, -1, 0, -1, 5, -1, 0, -1, 0, 0};

void PrintTo(const SweepCase& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(
    Requests, FaultSweep,
    ::testing::Values(SweepCase{"AverageNewBlock", false, 1, 3, {}},
                      SweepCase{"CallerKernelInPlace", false, 0, 1, kSharpen},
                      SweepCase{"KernelFileNewBlock", false, 1, 2, {}},
                      SweepCase{"NarrowKernelFile", true, 1, 2, {}},
                      SweepCase{"NarrowBlurInPlace", true, 0, 4, {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace filter_test
