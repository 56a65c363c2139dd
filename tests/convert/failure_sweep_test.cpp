// Every allocation and lock the conversions make, failed in turn (once, and from
// then on): the call fails with a code of its failure table, frees every block it
// made and leaves every lock count as it was; a run that reaches no failure site
// gives the normal result.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "blocks.h"
#include "reference.h"
#include "test_dib.h"

namespace convtest {
namespace {

using rxtest::FailureKind;
using rxtest::FailureSite;

// What one sweep expects: the codes an allocation or a lock failure may leave.
struct Expectation {
  std::set<uint32_t> onAllocation;
  std::set<uint32_t> onLock;
};

// Sweeps `call` (which returns the result blocks it got, all null on failure)
// against `good`, the blocks of an undisturbed run, and `inputs`, the caller's
// blocks whose bytes and lock counts must not change.
void Sweep(const std::function<std::vector<HGLOBAL>()>& call,
           const std::vector<std::vector<uint8_t>>& good, const std::vector<HGLOBAL>& inputs,
           const Expectation& expect) {
  std::vector<std::vector<uint8_t>> before;
  for (HGLOBAL h : inputs) before.push_back(rxtest::BlockBytes(h));
  const size_t live = RxLiveBlockCount();
  std::vector<HGLOBAL> results;
  unsigned allocations = 0, locks = 0;
  const int runs = rxtest::SweepFailures(
      [&] {
        results = call();
        allocations = RxAllocationCount();
        locks = RxLockCount();
      },
      [&](const FailureSite& site) {
        SCOPED_TRACE(site.Describe());
        const uint32_t status = GetLastColorConvertError();
        const bool reached =
            (site.kind == FailureKind::kAllocation ? allocations : locks) >= site.n;
        bool any = false;
        for (HGLOBAL h : results) any = any || h != nullptr;
        if (reached) {
          EXPECT_FALSE(any) << "a result despite the failure";
          const auto& codes =
              site.kind == FailureKind::kAllocation ? expect.onAllocation : expect.onLock;
          EXPECT_TRUE(codes.count(status)) << "status " << status;
        } else {
          EXPECT_EQ(status, 0u);
          ASSERT_EQ(results.size(), good.size());
          for (size_t k = 0; k < results.size(); ++k)
            EXPECT_EQ(rxtest::BlockBytes(results[k]), good[k]) << "result " << k;
        }
        for (HGLOBAL h : results)
          if (h) GlobalFree(h);
        EXPECT_EQ(RxLiveBlockCount(), live);
        for (size_t k = 0; k < inputs.size(); ++k) {
          EXPECT_EQ(rxtest::LockCountOf(inputs[k]), 0u) << "input " << k;
          EXPECT_EQ(rxtest::BlockBytes(inputs[k]), before[k]) << "input " << k;
        }
      });
  EXPECT_GT(runs, 4);
}

std::vector<std::vector<uint8_t>> BytesOf(const std::vector<HGLOBAL>& blocks) {
  std::vector<std::vector<uint8_t>> bytes;
  for (HGLOBAL h : blocks) {
    bytes.push_back(rxtest::BlockBytes(h));
    GlobalFree(h);
  }
  return bytes;
}

TEST(FailureSweep, ConvertDib) {
  Block rgb = MakeBlock(rxtest::RandomImage(5, 3, 24, 1));
  Block cmyk = MakeBlock(RandomTaggedImage(5, 3, kCMYK, 2));
  struct Case {
    HGLOBAL src;
    uint32_t from, to;
    Expectation expect;
  };
  // A copy whose own locks fail comes back unfilled; it counts as a failed copy.
  const Case cases[] = {
      {rgb.get(), kRGB, kYUV, {{1}, {0, 1}}}, {rgb.get(), kRGB, kCMYK, {{3}, {0, 3}}},
      {rgb.get(), kRGB, kUCR, {{3}, {0, 3}}}, {cmyk.get(), kCMYK, kRGB, {{0}, {0}}},
      {cmyk.get(), kCMYK, kLAB, {{0}, {0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(NameOf(c.from)) + " to " + NameOf(c.to));
    const auto call = [&] {
      return std::vector<HGLOBAL>{ConvertDIBColorSpace(c.src, c.from, c.to, 0, nullptr)};
    };
    Sweep(call, BytesOf(call()), {c.src}, c.expect);
  }
}

TEST(FailureSweep, SplitChannels) {
  Block rgb = MakeBlock(rxtest::RandomImage(5, 3, 24, 3));
  Block rgb32 = MakeBlock(rxtest::RandomImage(5, 3, 32, 4));
  struct Case {
    HGLOBAL src;
    uint8_t id;
  };
  for (const Case& c : {Case{rgb.get(), kRGB}, Case{rgb.get(), kHSI}, Case{rgb.get(), kCMYK},
                        Case{rgb32.get(), kRGB}}) {
    SCOPED_TRACE(NameOf(c.id));
    const auto call = [&] {
      std::array<HGLOBAL, 4> ch{};
      const int n = SplitColorChannels(c.src, ch.data(), c.id);
      return std::vector<HGLOBAL>(ch.begin(), ch.begin() + (n == 0 ? 4 : n));
    };
    // The tag check's lock failing makes the image unreadable (2); the source's or
    // the converted image's lock failing leaves 0; the conversion or a channel
    // failing, 8.
    Sweep(call, BytesOf(call()), {c.src}, {{8}, {0, 2, 8}});
  }
}

TEST(FailureSweep, MergeChannels) {
  std::array<Block, 4> channels;
  for (size_t k = 0; k < 4; ++k) channels[k] = MakeBlock(rxtest::RandomImage(5, 3, 8, uint32_t(k)));
  Block target = MakeBlock(rxtest::BlankImage(5, 3, 24));
  for (uint8_t id : {uint8_t{kRGB}, uint8_t{kYIQ}, uint8_t{kUCR}}) {
    SCOPED_TRACE(NameOf(id));
    const auto call = [&] {
      const int ok = MergeColorChannels(channels[0].get(), channels[1].get(), channels[2].get(),
                                        channels[3].get(), target.get(), id);
      return std::vector<HGLOBAL>{ok ? target.get() : nullptr};
    };
    // No block is made; the tag checks' locks failing read as unreadable (2), the
    // others' as a failed lock (0). The target holds the merged pixels after the
    // first run and must hold exactly them after every later one, failed or not.
    std::vector<HGLOBAL> first = call();
    ASSERT_TRUE(first[0]);
    const std::vector<std::vector<uint8_t>> good = {rxtest::BlockBytes(target.get())};
    const size_t live = RxLiveBlockCount();
    int failures = 0;
    rxtest::SweepFailures(
        [&] { first = call(); },
        [&](const FailureSite& site) {
          SCOPED_TRACE(site.Describe());
          if (first[0] == nullptr) {
            ++failures;
            EXPECT_TRUE(GetLastColorConvertError() == 0 || GetLastColorConvertError() == 2);
          } else {
            EXPECT_EQ(rxtest::BlockBytes(target.get()), good[0]);
          }
          EXPECT_EQ(RxLiveBlockCount(), live);
          for (const Block& b : channels) EXPECT_EQ(rxtest::LockCountOf(b.get()), 0u);
          EXPECT_EQ(rxtest::LockCountOf(target.get()), 0u);
        });
    EXPECT_GT(failures, 4);
  }
}

}  // namespace
}  // namespace convtest
