// Bounds every reader applies before it allocates pixels, so that memory follows
// what a file holds rather than what its header claims.
#pragma once

#include <cstdint>
#include <string>

#include "image_io/raster.h"

namespace rastello {

// Compressed streams expand by a bounded factor: deflate at most about 1032:1,
// RLE and JPEG far less for real pictures. A declared image larger than this
// factor times the bytes that could hold it (beyond a small floor, so tiny files
// of blank pictures still read) is a claim the file cannot back.
inline constexpr uint64_t kMaxExpansion = 1100;
inline constexpr uint64_t kExpansionFloor = uint64_t{16} << 20;

inline void CheckDeclaredSize(uint64_t decodedBytes, uint64_t streamBytes, const char* format) {
  if (decodedBytes > kMaxExpansion * streamBytes + kExpansionFloor)
    throw ImageError(std::string(format) + " header declares " + std::to_string(decodedBytes) +
                     " bytes of pixels, more than " + std::to_string(streamBytes) +
                     " bytes of data can hold");
}

// libpng, libjpeg and libtiff may allocate for one chunk, tag or table no more
// than this (image rows are not counted: they are bounded as above).
inline constexpr uint64_t kMaxMetadataBytes = uint64_t{8} << 20;

}  // namespace rastello
