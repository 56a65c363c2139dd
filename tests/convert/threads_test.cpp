// Conversions on many threads at once: each thread's results are its own, and so
// is the status each failing call leaves.
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <thread>
#include <vector>

#include "blocks.h"
#include "reference.h"
#include "test_dib.h"

namespace convtest {
namespace {

TEST(ConvertThreads, EachThreadKeepsItsResultsAndItsStatus) {
  constexpr int kThreads = 12;
  std::barrier sync(kThreads);
  std::atomic<int> mismatches{0};
  std::atomic<int> wrongStatus{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const auto seed = static_cast<uint32_t>(t);
      const rxtest::Image image = rxtest::RandomImage(37 + t, 9, 24, seed);
      Block src = MakeBlock(image);
      for (int round = 0; round < 4; ++round) {
        const uint32_t to = kYUV + uint32_t(t + round) % 9;  // 2..10
        Block out(ConvertDIBColorSpace(src.get(), kRGB, to, 0, nullptr));
        Block expected = MakeBlock(ReferenceConvertImage(image, kRGB, to));
        if (!out || rxtest::BlockBytes(out.get()) != rxtest::BlockBytes(expected.get()))
          ++mismatches;
      }
      // Every thread fails in its own way, waits for all the others to fail too,
      // then reads its own code back.
      Block rgb32 = MakeBlock(rxtest::RandomImage(4, 4, 32, seed));
      uint32_t expected = 0;
      switch (t % 3) {
        case 0:
          ConvertDIBColorSpace(src.get(), 0, kRGB, 0, nullptr);
          expected = 2;
          break;
        case 1:
          ConvertDIBColorSpace(rgb32.get(), kRGB, kLAB, 0, nullptr);
          expected = 4;
          break;
        case 2:
          ConvertDIBColorSpace(src.get(), kRGB, kCMYK, 0, nullptr);  // succeeds
          expected = 0;
          break;
      }
      sync.arrive_and_wait();
      if (GetLastColorConvertError() != expected) ++wrongStatus;
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(mismatches.load(), 0);
  EXPECT_EQ(wrongStatus.load(), 0);
}

}  // namespace
}  // namespace convtest
