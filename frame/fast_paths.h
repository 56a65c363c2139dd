// One switch for the optimised paths of the hot loops. Every fast path gives the
// same bits as the plain formula; tests turn the fast paths off to run the plain
// path over the same inputs and compare. Not reachable through the exports: the
// library reads no settings of its own.
#pragma once

#include <atomic>

namespace rx {

namespace detail {
inline std::atomic<bool> fastPathsEnabled{true};
}  // namespace detail

inline bool FastPathsEnabled() { return detail::fastPathsEnabled.load(std::memory_order_relaxed); }
inline void SetFastPathsEnabled(bool enabled) {
  detail::fastPathsEnabled.store(enabled, std::memory_order_relaxed);
}

}  // namespace rx
