// The row loops are written once as plain C++ and compiled twice: for the
// baseline instruction set, and on x86-64 also for AVX2, whose 256-bit integer
// lanes and byte shuffles let the compiler vectorise the 3-byte pixel loops.
// The build is chosen once per process from the processor's features. Both give
// the same bits: the loops are integer arithmetic with no order to change.
#pragma once

// Every function the per-row work passes through is inlined into the two
// pipeline builds, so each build's loops are compiled for its own target.
#define RX_FILTER_INLINE [[gnu::always_inline]] inline

#if defined(__x86_64__) || defined(__i386__)
#define RX_FILTER_WIDE_TARGET [[gnu::target("avx2")]]
#define RX_FILTER_HAS_WIDE_BUILD 1
#else
#define RX_FILTER_WIDE_TARGET
#define RX_FILTER_HAS_WIDE_BUILD 0
#endif

namespace rx::filter {

// Whether the AVX2 build runs: the processor (and the system) supports it and
// it has not been switched off.
bool WideVectorsInUse();
// Switches the AVX2 build off (false) or back on, for the whole process, so
// tests can run the baseline loops on a processor that has AVX2.
void SetWideVectorsEnabled(bool enabled);

}  // namespace rx::filter
