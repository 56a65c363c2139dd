// Faults the fuzzers and the malformed-input table found, each as the smallest
// case that shows it.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "test_dib.h"

namespace {

uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

// A new convolution result holds the source's 40-byte header and the filtered
// rows right after it, but no colour table. When the source is a 24-bit image
// whose biClrUsed announces one (a legal, if rare, optimisation palette), the
// result's header still announces it: the header then describes 40 + table +
// rows bytes in a block of 40 + rows, and a caller who finds the rows after the
// table reads past the end of the block.
//
// Disabled: the fault is in filter/ (the result block of ColorConvolutionW),
// whose owner is still at work; left for them with this reproduction. The
// fuzz corpus holds the input that found it (filter/new-result-header-with-table).
TEST(ConvolutionResults, DISABLED_HeaderOfANewResultFitsItsBlock) {
  rxtest::Image image = rxtest::RandomImage(5, 3, 24, 1);
  image.clrUsed = 5;
  image.colorTable.assign(5 * 4, 0x40);
  HGLOBAL source = rxtest::MakeDib(image);
  UINT status = 99;
  HGLOBAL result = ColorConvolutionW(source, 1, 1, 3, 3, nullptr, nullptr, &status, 0, nullptr);
  ASSERT_NE(result, nullptr);
  ASSERT_EQ(status, 0u);
  const std::vector<uint8_t> bytes = rxtest::BlockBytes(result);
  const uint64_t described = 40 + uint64_t{Get32(bytes, 32)} * 4 + 16 * 3;
  EXPECT_LE(described, bytes.size()) << "the header describes " << described << " bytes in a block of "
                                     << bytes.size();
  GlobalFree(result);
  GlobalFree(source);
}

}  // namespace
