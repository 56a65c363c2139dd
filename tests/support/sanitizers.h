// Which sanitizers this test program is built with, detected at compile time
// (GCC's __SANITIZE_*__ macros, clang's __has_feature), for the tests that thin out
// long sweeps, widen a memory budget or skip what a sanitizer's own memory defeats.
// Each RX_TEST_UNDER_* is 0 or 1, usable in #if; the constants say the same in code.
#pragma once

#if defined(__has_feature)
#define RX_TEST_HAS_FEATURE(name) __has_feature(name)
#else
#define RX_TEST_HAS_FEATURE(name) 0
#endif

#if defined(__SANITIZE_ADDRESS__) || RX_TEST_HAS_FEATURE(address_sanitizer)
#define RX_TEST_UNDER_ASAN 1
#else
#define RX_TEST_UNDER_ASAN 0
#endif

#if defined(__SANITIZE_THREAD__) || RX_TEST_HAS_FEATURE(thread_sanitizer)
#define RX_TEST_UNDER_TSAN 1
#else
#define RX_TEST_UNDER_TSAN 0
#endif

#if RX_TEST_HAS_FEATURE(memory_sanitizer)
#define RX_TEST_UNDER_MSAN 1
#else
#define RX_TEST_UNDER_MSAN 0
#endif

// Only clang says so; GCC's -fsanitize=undefined leaves no mark.
#if RX_TEST_HAS_FEATURE(undefined_behavior_sanitizer)
#define RX_TEST_UNDER_UBSAN 1
#else
#define RX_TEST_UNDER_UBSAN 0
#endif

namespace rxtest {

inline constexpr bool kUnderAddressSanitizer = RX_TEST_UNDER_ASAN;
inline constexpr bool kUnderThreadSanitizer = RX_TEST_UNDER_TSAN;
inline constexpr bool kUnderUndefinedSanitizer = RX_TEST_UNDER_UBSAN;

}  // namespace rxtest
