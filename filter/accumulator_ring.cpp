/*
 * Reassigns ring rows to pending output rows by moving pointers only; no cell is copied or cleared
 * here.
 */
#include "filter/accumulator_ring.h"

namespace rx::filter {

void RowWindow::Step(int64_t y, const AccumulatorRing& ring) {
  const int last = ring.kernelSize() - 1;
  const int64_t h = ring.kernelSize() / 2;
  if (y == -h) {
    for (int k = 0; k < last; ++k) entry[k] = ring.Row(last);
    entry[last] = ring.Row(0);
  } else if (y < h) {
    // Size 3, y = 0: k starts at 1, so entry 0 stays on the scratch row.
    for (int64_t k = last - (y + h); k < last; ++k) entry[k] = entry[k + 1];
    entry[last] = ring.Row(static_cast<int>(y + h));
  } else {
    int16_t* finished = entry[0];  // at y = h, the scratch row
    for (int k = 0; k < last; ++k) entry[k] = entry[k + 1];
    entry[last] = finished;
  }
}

}  // namespace rx::filter
