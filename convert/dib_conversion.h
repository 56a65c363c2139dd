// Whole-image colour-space conversion: every pixel of a DIB converted from one
// colour-space id to another, the result tagged with the target's id.
#pragma once

#include <cstdint>

#include "platform/os.h"

namespace rx::convert {

// The conversion behind ConvertDIBColorSpace, for callers inside the library:
// a new block (or `dib` itself when the ids are equal), or null with the reason in
// the calling thread's lastColorError.
os::Handle ConvertDib(os::Handle dib, uint32_t fromId, uint32_t toId, bool showProgress,
                      os::Window owner);

}  // namespace rx::convert
