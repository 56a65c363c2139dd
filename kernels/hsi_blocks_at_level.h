// Compiles the HSI kernel's blocks (kernels/hsi_blocks.h) for one level, inside
// the namespace a source opens for that level:
//   #define RX_HSI_AVX2 0        (1 for the AVX2 build)
//   #include "kernels/hsi_blocks_at_level.h"
// A source that builds more blocks on them names their body header, quoted, in
// RX_HSI_MORE_BLOCKS, defined once before its levels; that header follows the
// blocks at the same level. Both levels are compiled in one source, each
// function with its level's target, never the source whole for AVX2 (see
// docs/architecture.md). RX_HSI_AVX2 and RX_HSI_TARGET are undefined again at
// the end, ready for the next level. No include guard: it is meant to be
// included once per level.
#if !defined(RX_HSI_AVX2)
#error "define RX_HSI_AVX2 (0 or 1) before including kernels/hsi_blocks_at_level.h"
#endif

#if RX_HSI_AVX2
#define RX_HSI_TARGET RX_TARGET_AVX2
#else
#define RX_HSI_TARGET
#endif

#include "kernels/hsi_blocks.h"
#ifdef RX_HSI_MORE_BLOCKS
#include RX_HSI_MORE_BLOCKS
#endif

#undef RX_HSI_TARGET
#undef RX_HSI_AVX2
