/*
 * Finds once per process which instruction-set level the processor can run, and lowers it to an
 * adjustable cap to give the level in force. The probed answers live in function-local statics,
 * which the language initialises once even when threads race, while the cap is a process-wide
 * atomic that may change between calls. Builds without x86 targets skip the probing.
 */
#include "simd/dispatch.h"

#include <atomic>

#if RX_SIMD_X86
#include <cpuid.h>
#endif

namespace rx::simd {

namespace {

Level Probe() {
#if RX_SIMD_X86
  // __builtin_cpu_supports checks both the processor's flags and that the
  // system saves the wider registers' state.
  __builtin_cpu_init();
  if (!__builtin_cpu_supports("avx2")) return Level::kBaseline;
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("avx512vl")) {
    return Level::kAvx512;
  }
  return Level::kAvx2;
#else
  return Level::kBaseline;
#endif
}

std::atomic<Level> g_limit{Level::kAvx512};

}  // namespace

Level ProcessorLevel() {
  static const Level level = Probe();
  return level;
}

bool ProcessorHasVbmi() {
#if RX_SIMD_X86
  // ProcessorLevel() comes first because its probe calls __builtin_cpu_init(), and a lower level
  // ends the test early.
  static const bool vbmi = ProcessorLevel() >= Level::kAvx512 &&
                           __builtin_cpu_supports("avx512vbmi") &&
                           __builtin_cpu_supports("avx512dq");
  return vbmi;
#else
  return false;
#endif
}

bool ProcessorPrefetchesForWrite() {
#if RX_SIMD_X86
  // Asked of the processor's extended feature leaf: not every compiler's
  // __builtin_cpu_supports knows this feature's name.
  static const bool prefetchw = [] {
    unsigned a = 0, b = 0, c = 0, d = 0;
    return __get_cpuid(0x80000001, &a, &b, &c, &d) != 0 && (c & (1u << 8)) != 0;
  }();
  return prefetchw;
#else
  return false;
#endif
}

Level ActiveLevel() {
  // Relaxed order is enough, as the cap guards no other data; a cap of kAvx512 on an AVX2
  // processor yields kAvx2.
  const Level limit = g_limit.load(std::memory_order_relaxed);
  const Level processor = ProcessorLevel();
  return limit < processor ? limit : processor;
}

Level LimitLevel(Level limit) { return g_limit.exchange(limit, std::memory_order_relaxed); }

const char* LevelName(Level level) {
  switch (level) {
    case Level::kPlain:
      return "plain";
    case Level::kBaseline:
      return "baseline";
    case Level::kAvx2:
      return "avx2";
    case Level::kAvx512:
      return "avx512";
  }
  return "?";
}

}  // namespace rx::simd
