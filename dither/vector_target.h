// The vectorised passes of the fast dither kernels (the spread below the row,
// the settling of a row's values) are written once as plain C++ and compiled
// twice: for the baseline instruction set, and on x86-64 also for AVX2, whose
// 256-bit integer lanes (and 32-bit multiplies for errors past 16 bits) halve
// their cost. The build is chosen once per process from the processor's
// features. Both give the same bits: integer arithmetic with no order to change.
#pragma once

// Every function such a pass goes through is inlined into its two builds, so
// each build's loops are compiled for its own target.
#define RX_DITHER_INLINE [[gnu::always_inline]] inline

#if defined(__x86_64__) || defined(__i386__)
#define RX_DITHER_WIDE_TARGET [[gnu::target("avx2")]]
#define RX_DITHER_HAS_WIDE_BUILD 1
#else
#define RX_DITHER_WIDE_TARGET
#define RX_DITHER_HAS_WIDE_BUILD 0
#endif

namespace rx::dither {

// Whether the AVX2 build runs: the processor (and the system) supports it and
// it has not been switched off.
bool WideVectorsInUse();
// Switches the AVX2 build off (false) or back on, for the whole process, so
// tests can run the baseline loops on a processor that has AVX2.
void SetWideVectorsEnabled(bool enabled);

}  // namespace rx::dither
