// One level's build of the HSI kernel's blocks, for kernels/hsi_blocks_per_level.h:
// RX_HSI_AVX2 (0, or 1 for the AVX2 build) is defined before, and the level's
// target RX_HSI_TARGET is set from it for kernels/hsi_blocks.h and for the body
// header named in RX_HSI_MORE_BLOCKS, if any, that follows it. Both macros are
// undefined again at the end, ready for the next level. No include guard: it is
// meant to be included once per level.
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
