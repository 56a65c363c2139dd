// JPEG files through libjpeg-turbo (the Linux backend). Grey JPEGs become 8-bit
// DIBs with a grey palette, colour ones 24-bit, CMYK and YCCK ones (as written
// by print software, with inverted ink values) 24-bit RGB. libjpeg's memory
// limit and a bound on the declared size against the file's length keep a
// small file from claiming a large picture; a corrupt stream, which libjpeg
// would fill in with grey, is refused. Writing takes 8-bit grey-palette,
// 24-bit and 32-bit images (other palette images are widened to 24 bits).
#pragma once

#include <cstdint>
#include <vector>

#include "image_io/codecs.h"
#include "image_io/raster.h"

namespace rastello {

Dib DecodeJpeg(const std::vector<uint8_t>& file);
std::vector<uint8_t> EncodeJpeg(const DibView& dib, const CodecOptions& options);

}  // namespace rastello
