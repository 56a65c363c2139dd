// Many threads converting at once, from a fresh process: the first LAB source
// conversion builds the LAB byte-term table, and every thread must see it whole.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <latch>
#include <thread>
#include <vector>

#include "color/conversions.h"
#include "reference.h"

namespace {

TEST(PixelConversionThreads, SixteenThreadsConvertLabAtOnce) {
  constexpr int kThreads = 16;
  std::latch start(kThreads);
  std::atomic<size_t> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      size_t bad = 0;
      // Each thread: every L byte with its own band of a and b bytes.
      for (uint32_t l = 0; l < 256; ++l) {
        for (uint32_t j = 0; j < 64; ++j) {
          const uint8_t lab[3] = {uint8_t(l), uint8_t(t * 16 + j), uint8_t(j * 4 + t)};
          uint8_t rgb[3], hsv[3];
          rx::color::LABtoRGB(rgb, lab);
          rx::color::LABtoHSV(hsv, lab);
          const ref::Bytes want_rgb = ref::GeneralRule(ref::LAB, ref::RGB, lab);
          const ref::Bytes want_hsv = ref::GeneralRule(ref::LAB, ref::HSV, lab);
          for (int i = 0; i < 3; ++i) bad += (rgb[i] != want_rgb[i]) + (hsv[i] != want_hsv[i]);
        }
      }
      mismatches += bad;
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(mismatches.load(), 0u);
}

}  // namespace
