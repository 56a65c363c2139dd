// Walking every allocation and lock failure of one adjustment call.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "adjust_calls.h"

namespace adjust_test {

using rxtest::FailureKind;
using rxtest::FailureSite;

// Carries one run from the calling lambda to the checking lambda, which frees `result` and resets
// it to null.
struct Outcome {
  HGLOBAL result = nullptr;
  uint32_t status = 0;
  unsigned allocations = 0;
  unsigned locks = 0;
};

// `expectedStatus(site)` is the code a reached site must leave; a site that
// leaves a result (brightness/contrast retries one failed allocation) returns -1.
inline void SweepOperation(const std::string& name, HGLOBAL source,
                           const std::function<HGLOBAL()>& call,
                           const std::function<uint32_t()>& status,
                           const std::function<int64_t(const FailureSite&)>& expectedStatus) {
  const std::vector<uint8_t> sourceBytes = rxtest::BlockBytes(source);
  BlockGuard reference(call());
  ASSERT_NE(reference.block, nullptr) << name;
  const std::vector<uint8_t> referenceBytes = rxtest::BlockBytes(reference.block);
  // Counted while the source and the reference block are both live, so a run matches it only once
  // its own result is freed.
  const size_t baseline = RxLiveBlockCount();

  Outcome outcome;
  const int runs = rxtest::SweepFailures(
      [&] {
        outcome.result = call();
        outcome.status = status();
        outcome.allocations = RxAllocationCount();
        outcome.locks = RxLockCount();
      },
      [&](const FailureSite& site) {
        const std::string where = name + ", " + site.Describe();
        const unsigned made =
            site.kind == FailureKind::kAllocation ? outcome.allocations : outcome.locks;
        // A site past the calls made was never reached: with 3 allocations, n = 3 asks
        // `expectedStatus`, while n = 4 gives -1 and must match the reference. The 64-bit type
        // keeps -1 apart from every uint32_t status, 0xFFFFFFFF included.
        const int64_t expected = made >= site.n ? expectedStatus(site) : -1;
        if (expected < 0) {
          EXPECT_NE(outcome.result, nullptr) << where;
          // EXPECT_NE does not stop the run, so null is ruled out before the bytes are read.
          if (outcome.result) {
            EXPECT_EQ(rxtest::BlockBytes(outcome.result), referenceBytes) << where;
          }
        } else {
          EXPECT_EQ(outcome.result, nullptr) << where;
          EXPECT_EQ(outcome.status, static_cast<uint32_t>(expected)) << where;
        }
        // Also frees a result that should have been null, so that one failure is not reported
        // again as a leak below.
        if (outcome.result) {
          EXPECT_EQ(rxtest::LockCountOf(outcome.result), 0u) << where;
          GlobalFree(outcome.result);
          outcome.result = nullptr;
        }
        EXPECT_EQ(RxLiveBlockCount(), baseline) << where << ": blocks leaked";
        EXPECT_EQ(rxtest::LockCountOf(source), 0u) << where;
      });
  EXPECT_GE(runs, 4) << name;
  // One comparison after the sweep covers the reference call and every failed run.
  EXPECT_EQ(rxtest::BlockBytes(source), sourceBytes) << name;
}

}  // namespace adjust_test
