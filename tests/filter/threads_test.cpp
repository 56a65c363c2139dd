// Many threads filtering at once through the shared library, each its own image
// with its own kind, size and status: every result equals the definition and no
// thread's status or blocks touch another's.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "convolution_calls.h"
#include "filter_cases.h"
#include "reference.h"
#include "test_dib.h"

namespace filter_test {
namespace {

// Runs twelve threads through six rounds each and compares every accepted result with the
// reference filter. Each thread builds its own image, list and status, shares the case table
// read-only, and writes failures to its own slot of a vector sized beforehand, so no lock is
// needed. The main thread reads the slots after joining.
TEST(FilterThreads, ConcurrentRequestsMatchTheDefinition) {
  const std::vector<FilterCase> cases = AllFilters();
  constexpr int kThreads = 12;
  constexpr int kRounds = 6;
  std::vector<std::string> failures(kThreads);
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Threads wait until all twelve have started, so the calls overlap.
      ready.fetch_add(1);
      while (ready.load() < kThreads) std::this_thread::yield();
      for (int round = 0; round < kRounds && failures[t].empty(); ++round) {
        // Thread 2 in round 3 takes index 15; the indices run from 0 to 71 and wrap at the table's
        // length.
        const FilterCase& c = cases[static_cast<size_t>(t * kRounds + round) % cases.size()];
        const UINT greyMode = static_cast<UINT>(round & 1);
        const UINT createNew = static_cast<UINT>(t & 1);
        const rxtest::Image image =
            rxtest::RandomImage(17 + t, 11 + round, 24, static_cast<uint32_t>(100 * t + round));
        HGLOBAL source = rxtest::MakeDib(image);
        // The call takes a writable pointer, so each request gets its own copy.
        std::vector<short> list = c.list;
        // Every other request is refused, so failing and succeeding calls mix.
        const bool refuse = (t + round) % 3 == 0;
        UINT status = 99;
        HGLOBAL result = ColorConvolutionW(source, createNew, greyMode, refuse ? 0 : c.kind, c.size,
                                           nullptr, list.empty() ? nullptr : list.data(), &status,
                                           0, nullptr);
        if (refuse) {
          // Kind 0 must give null and 8 even while other threads succeed.
          if (result != nullptr || status != 8) failures[t] = "refusal of " + c.name + " gave " + std::to_string(status);
        } else if (result == nullptr || status != 0) {
          failures[t] = c.name + " failed with " + std::to_string(status);
        } else {
          rxtest::Image expected = createNew ? ExpectedNewBlock(image, c.filter, greyMode)
                                             : filter_ref::Apply(image, c.filter, greyMode);
          const std::string diff = filter_ref::FirstDifference(expected, rxtest::ReadDib(result));
          if (!diff.empty()) failures[t] = c.name + ": " + diff;
        }
        // An in-place result is the source handle, and freeing both would free one block twice.
        if (result != nullptr && result != source) GlobalFree(result);
        GlobalFree(source);
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], "") << "thread " << t;
}

}  // namespace
}  // namespace filter_test
