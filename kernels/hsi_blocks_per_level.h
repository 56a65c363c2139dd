// The HSI kernel's blocks (kernels/hsi_blocks.h) compiled for every level, each
// in a namespace of its own (baseline, and avx2 on x86) opened where this file
// is included, inside the source's anonymous namespace. A source that builds
// more blocks on them defines RX_HSI_MORE_BLOCKS first, naming their body
// header quoted; it is compiled with the blocks at each level (see
// kernels/hsi_blocks_at_level.h) and the name is cleared at the end. Both
// levels are compiled in the one source, each function with its level's
// target, never the source whole for AVX2 (see docs/architecture.md). No
// include guard: it is meant to be included once per source.
namespace baseline {
#define RX_HSI_AVX2 0
#include "kernels/hsi_blocks_at_level.h"
}  // namespace baseline

#if RX_SIMD_X86
namespace avx2 {
#define RX_HSI_AVX2 1
#include "kernels/hsi_blocks_at_level.h"
}  // namespace avx2
#endif

#undef RX_HSI_MORE_BLOCKS
