// The row engine contract shared by the general and the built-in engines. An
// engine is called once per source step with the step's source row and the
// window; it
//   1. stores the grey value of every pixel x into cell W + x of entry h;
//   2. adds, for every kernel row a, that row's weighted greys into the sums of
//      entry a, pixels beyond the edges repeating the edge pixel;
//   3. stores rather than adds into the newest entry (kernelSize - 1), so a ring
//      row is never cleared when it comes round again;
//   4. adds the low 16 bits of every product, so cells wrap as 16-bit values.
#pragma once

#include <cstdint>

#include "filter/accumulator_ring.h"
#include "filter/pixel_grey.h"
#include "filter/row_accumulate.h"

namespace rx::filter {

// The source row's greys, stored into entry h as item 1 asks; returned for the
// kernel rows to read.
template <int Size>
RX_KERNEL_INLINE const uint16_t* StoreGreyRow(const uint8_t* sourceRow, uint32_t greyMode,
                                              int64_t width, const RowWindow& window) {
  uint16_t* grey = Cells(window.entry[Size / 2]) + width;
  GreyRow(sourceRow, width, greyMode, grey);
  return grey;
}

}  // namespace rx::filter
