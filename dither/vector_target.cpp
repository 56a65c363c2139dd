#include "dither/vector_target.h"

#include <atomic>

namespace rx::dither {

namespace {

std::atomic<bool> g_wideEnabled{true};

bool ProcessorHasWideVectors() {
#if RX_DITHER_HAS_WIDE_BUILD
  // Checks the processor's flag and that the system saves the 256-bit state.
  static const bool available = __builtin_cpu_supports("avx2");
  return available;
#else
  return false;
#endif
}

}  // namespace

bool WideVectorsInUse() {
  return g_wideEnabled.load(std::memory_order_relaxed) && ProcessorHasWideVectors();
}

void SetWideVectorsEnabled(bool enabled) {
  g_wideEnabled.store(enabled, std::memory_order_relaxed);
}

}  // namespace rx::dither
