/*
 * Reads a DIB's header, refuses what the filter cannot process, and derives the row geometry and
 * the pixel size of a new result. The checks run in a fixed order and the first failure decides
 * the status. Callers must test status before using image, which a late failure leaves partly
 * filled.
 */
#include "filter/convolution_image.h"

#include <algorithm>

#include "frame/dib.h"
#include "frame/status_codes.h"

namespace rx::filter {

ImageCheck CheckConvolutionImage(uint8_t* block, uint64_t blockBytes) {
  ImageCheck check;
  auto fail = [&check](FilterStatus status) {
    check.status = Code(status);
    return check;
  };
  const auto layout = dib::DescribeDib(block, blockBytes);
  if (!layout || layout->header.biSize != dib::kInfoHeaderSize)
    return fail(FilterStatus::kInvalidArgument);
  const dib::Header& header = layout->header;
  if (header.biCompression != dib::kUntagged) return fail(FilterStatus::kCompressedOrTagged);
  if (header.biBitCount != 24) return fail(FilterStatus::kUnsupportedDepth);
  if ((static_cast<uint32_t>(header.biWidth) & 0xFFFF) == 0 ||
      (static_cast<uint32_t>(header.biHeight) & 0xFFFF) == 0)
    return fail(FilterStatus::kEmptyImage);
  if (header.biWidth < 0) return fail(FilterStatus::kInvalidArgument);

  ConvolutionImage& image = check.image;
  image.width = header.biWidth;
  // Widened before the negation, so a height of -2147483648 becomes 2147483648 without overflow.
  image.height = header.biHeight < 0 ? -int64_t{header.biHeight} : int64_t{header.biHeight};
  image.stride = dib::RowStride(24, image.width);
  if (!layout->RowsFit(kRowsOffset, image.stride, image.height))
    return fail(FilterStatus::kInvalidArgument);
  const uint64_t rowBytes = static_cast<uint64_t>(image.stride) * static_cast<uint64_t>(image.height);
  // A stated pixel area the block could have held sizes a new result (never
  // below the rows); a larger one is a header that lies, and the rows decide.
  const uint64_t heldAfterHeader = blockBytes - kRowsOffset;
  // With 24 row bytes in a 100-byte block, 60 bytes follow the header: a biSizeImage of 0 or 70
  // gives 24, and 50 gives 50.
  image.resultPixelBytes = header.biSizeImage <= heldAfterHeader
                               ? std::max<uint64_t>(header.biSizeImage, rowBytes)
                               : rowBytes;
  return check;
}

}  // namespace rx::filter
