// Many threads at once: each runs adjustments on its own images and reads its own
// status word; the first calls of the process race to build the shared tables
// (the grey table, the HSI tables, and on the larger image the tables of the
// fast HSI rows).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "adjust_calls.h"

namespace {

using namespace adjust_test;

TEST(AdjustThreads, ConcurrentCallsGiveTheirOwnResultsAndStatus) {
  const std::vector<PixelCase> cases = PixelCases();
  // A small image, and one large enough for the per-call tables of the fast rows.
  const rxtest::Image images[2] = {rxtest::RandomImage(37, 23, 24, 77),
                                   rxtest::RandomImage(512, 257, 24, 78)};
  std::vector<std::vector<uint8_t>> expected[2];
  for (int k = 0; k < 2; ++k) {
    for (const PixelCase& c : cases) {
      HGLOBAL want = rxtest::MakeDib(adjust_ref::ApplyByColumns(images[k], c.step));
      expected[k].push_back(rxtest::BlockBytes(want));
      GlobalFree(want);
    }
  }

  constexpr int kThreads = 8;
  constexpr int kRounds = 6;
  std::atomic<int> ready{0};
  std::atomic<int> mismatches{0}, statusErrors{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      HGLOBAL ins[2] = {rxtest::MakeDib(images[0]), rxtest::MakeDib(images[1])};
      ready.fetch_add(1);
      while (ready.load() < kThreads) std::this_thread::yield();
      for (int round = 0; round < kRounds; ++round) {
        const size_t which = static_cast<size_t>(t + round) % cases.size();
        // Half the threads start on the large image.
        const int k = (t + round) % 2;
        HGLOBAL in = ins[k];
        // Odd threads first make a call fail, so their word holds 4 meanwhile.
        if (t % 2 == 1 && GammaCorrection(in, 0, 0, 0, 0, nullptr) != nullptr) ++statusErrors;
        if (t % 2 == 1 && GetLastColorConvertError() != 4) ++statusErrors;
        HGLOBAL out = cases[which].run(in, 0, nullptr);
        if (out == nullptr || GetLastColorConvertError() != 0) ++statusErrors;
        if (out != nullptr) {
          if (rxtest::BlockBytes(out) != expected[k][which]) ++mismatches;
          GlobalFree(out);
        }
      }
      GlobalFree(ins[0]);
      GlobalFree(ins[1]);
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(mismatches.load(), 0);
  EXPECT_EQ(statusErrors.load(), 0);
}

}  // namespace
