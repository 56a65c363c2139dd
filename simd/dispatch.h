// The one choice of instruction set for the fast paths, made once per process
// from the processor's features:
//
//   kPlain     the plain formula everywhere (no tables, no fast algorithms);
//   kBaseline  the fast paths, compiled for the build's baseline instruction set;
//   kAvx2      the fast paths with their 256-bit builds (x86-64 with AVX2);
//   kAvx512    the processor also has AVX-512 F, BW and VL; a fast path without
//              an AVX-512 build of its own runs its AVX2 one.
//
// Every level gives the same bytes as the plain formula. Tests and benchmarks
// cap the level with LimitLevel() to run the lower ones on the same machine; the
// library itself never does (it reads no settings of its own).
//
// A fast path is chosen by its caller once per call, from ActiveLevel(): a
// function with the plain function's signature, never a check inside a row.
#pragma once

#include <cstdint>

namespace rx::simd {

enum class Level : uint8_t { kPlain, kBaseline, kAvx2, kAvx512 };

inline constexpr Level kAllLevels[] = {Level::kPlain, Level::kBaseline, Level::kAvx2,
                                       Level::kAvx512};

// The highest level this processor and this build run (probed once).
Level ProcessorLevel();
// The level the fast paths run at now: the processor's, or the limit if lower.
Level ActiveLevel();
// Caps ActiveLevel() at `limit` for the whole process (kAvx512 lifts the cap);
// returns the previous cap.
Level LimitLevel(Level limit);

const char* LevelName(Level level);

// Whether the processor has AVX-512 VBMI (byte permutes across a whole register,
// the 256-entry byte lookups) and DQ (every processor with VBMI has it); the
// kAvx512 level's lookups use them where they are.
bool ProcessorHasVbmi();
inline bool VbmiAt(Level level) { return level >= Level::kAvx512 && ProcessorHasVbmi(); }

// Whether the processor has the x86 prefetch-for-writing instruction (older ones
// may fault on it); the block layer asks for a lock count's line with it.
bool ProcessorPrefetchesForWrite();

// Whether the fast paths run at all, and whether their AVX2 builds do.
inline bool FastPathsActive() { return ActiveLevel() >= Level::kBaseline; }
inline bool Avx2Active() { return ActiveLevel() >= Level::kAvx2; }

}  // namespace rx::simd

// The target macros. A kernel compiled for a level carries its target; the
// helpers it calls are inlined into it, so that they are compiled for that
// target too. Where the build has no x86 targets, RX_SIMD_X86 is 0, the targets
// are empty and ProcessorLevel() never passes kBaseline.
#if defined(__x86_64__) || defined(__i386__)
#define RX_SIMD_X86 1
#define RX_TARGET_AVX2 [[gnu::target("avx2")]]
#define RX_TARGET_AVX512 [[gnu::target("avx512f,avx512bw,avx512vl,avx2")]]
#define RX_TARGET_AVX512VBMI \
  [[gnu::target("avx512f,avx512bw,avx512vl,avx512dq,avx512vbmi,avx2")]]
#else
#define RX_SIMD_X86 0
#define RX_TARGET_AVX2
#define RX_TARGET_AVX512
#define RX_TARGET_AVX512VBMI
#endif
#define RX_KERNEL_INLINE [[gnu::always_inline]] inline
