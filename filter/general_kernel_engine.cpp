/*
 * Maps a kernel size known only at run time to the engine template compiled for it, and runs one
 * source step.
 */
#include "filter/general_kernel_engine.h"

namespace rx::filter {

void GeneralKernelEngine(const uint8_t* sourceRow, uint32_t greyMode, int64_t width,
                         const RowWindow& window, int kernelSize, const KernelMatrix& kernel,
                         int16_t /*divisor*/) {
  switch (kernelSize) {
    case 3:
      // The engine is a temporary, so its row plan is rebuilt from the kernel on every call.
      GeneralRowEngine<3>{kernel}(sourceRow, greyMode, width, window);
      break;
    case 5:
      GeneralRowEngine<5>{kernel}(sourceRow, greyMode, width, window);
      break;
    case 7:
      GeneralRowEngine<7>{kernel}(sourceRow, greyMode, width, window);
      break;
    default:
      break;
  }
}

}  // namespace rx::filter
