// Every allocation and lock failure of every adjustment: a null result with the
// documented code, nothing leaked, every lock count back where it was; and a run
// past the last failure site gives the ordinary result.
#include <gtest/gtest.h>

#include "failure_sweep.h"
#include "frame/thread_context.h"
#include "tests/support/level_scope.h"
#include "rastellox/platform_memory.h"

namespace {

using namespace adjust_test;
using rx::simd::Level;

TEST(AdjustFaults, PixelAdjustmentsAtEverySite) {
  ASSERT_TRUE(RegisterProgressBar());
  BlockGuard source(rxtest::MakeDib(rxtest::RandomImage(7, 5, 24, 11)));
  for (Level path : rxtest::AvailableLevels()) {
    const rxtest::LevelScope scope(path);
    for (const PixelCase& c : PixelCases()) {
      for (UINT mode : {0u, 1u}) {
        SweepOperation(
            c.name + " mode " + std::to_string(mode) + " " + rx::simd::LevelName(path), source.block,
            [&] { return c.run(source.block, mode, nullptr); },
            [] { return GetLastColorConvertError(); },
            [](const FailureSite& site) -> int64_t {
              // The copy's allocation: 1. The source's or the copy's lock: 0.
              return site.kind == FailureKind::kAllocation ? 1 : 0;
            });
      }
    }
  }
}

TEST(AdjustFaults, BrightnessContrastAtEverySite) {
  for (Level path : rxtest::AvailableLevels()) {
    const rxtest::LevelScope scope(path);
    for (uint16_t bits : {uint16_t{8}, uint16_t{24}}) {
      BlockGuard source(rxtest::MakeDib(rxtest::RandomImage(7, 5, bits, 12)));
      SweepOperation(
          "brightness/contrast " + std::to_string(bits) + " bits " + rx::simd::LevelName(path), source.block,
          [&] { return ColorBrightnessContrast(source.block, 30, -20, 0); },
          [] { return rx::CurrentThreadContext().lastFilterError; },
          [](const FailureSite& site) -> int64_t {
            if (site.kind == FailureKind::kLock) return 17;
            // One failed allocation is retried; a second failure is final.
            return site.persistent ? 1 : -1;
          });
    }
  }
}

}  // namespace
