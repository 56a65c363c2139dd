// The adjustments' row kernels are plain C++ compiled twice: for the baseline
// instruction set, and on x86-64 also for AVX2, where the compiler vectorises
// the per-pixel arithmetic over 256-bit lanes. The build is chosen once per
// process from the processor's features. Both give the same bytes: the kernels
// are integer arithmetic (and float divisions whose truncation is exact, see
// hsi_rows.h), with no order of operations to change.
#pragma once

#if defined(__x86_64__) || defined(__i386__)
#define RX_ADJUST_WIDE_TARGET [[gnu::target("avx2")]]
#define RX_ADJUST_HAS_WIDE_BUILD 1
#else
#define RX_ADJUST_WIDE_TARGET
#define RX_ADJUST_HAS_WIDE_BUILD 0
#endif

// Kernel helpers are inlined into each build, so that each is compiled for the
// target of the function that calls it.
#define RX_ADJUST_INLINE [[gnu::always_inline]] inline

namespace rx::adjust {

// Whether the AVX2 build runs: the processor supports it and it has not been
// switched off.
bool WideVectorsInUse();
// Switches the AVX2 build off (false) or back on for the whole process, so that
// tests can run the baseline kernels on a processor that has AVX2.
void SetWideVectorsEnabled(bool enabled);

}  // namespace rx::adjust
