// The colour-space ids of the image and buffer conversions, with the tag each
// writes into a converted image's biCompression and the pixel size of each.
// This table is the one place these numbers live in the conversion code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "color/model.h"

namespace rx::kernels {

inline constexpr uint32_t kRgbId = 1;
inline constexpr uint32_t kYuvId = 2;
inline constexpr uint32_t kCmyId = 3;
inline constexpr uint32_t kCmykId = 4;
inline constexpr uint32_t kYiqId = 5;
inline constexpr uint32_t kHsvId = 6;
inline constexpr uint32_t kHsiId = 7;
inline constexpr uint32_t kXyzId = 8;
inline constexpr uint32_t kLabId = 9;
// CMYK with black generation and under-colour removal: its pixels are the
// complements of the ink amounts. Only ever a target; its results carry the
// CMYK tag, and no tag names it.
inline constexpr uint32_t kCmykUcrId = 10;

inline constexpr uint32_t kFirstId = kRgbId;
inline constexpr uint32_t kLastId = kCmykUcrId;

struct ColorSpace {
  uint32_t id;
  color::Model model;   // the model whose per-pixel conversions serve this id
  uint32_t tag;         // biCompression of an image converted to this id
  uint32_t pixelBytes;  // bytes per pixel of a converted image or buffer: 4 makes a
                        // converted image 32-bit, 3 keeps it 24-bit
};

// clang-format off
inline constexpr ColorSpace kColorSpaces[] = {
    {kRgbId,     color::Model::kRGB,  0,  3},
    {kYuvId,     color::Model::kYUV,  10, 3},
    {kCmyId,     color::Model::kCMY,  11, 3},
    {kCmykId,    color::Model::kCMYK, 12, 4},
    {kYiqId,     color::Model::kYIQ,  13, 3},
    {kHsvId,     color::Model::kHSV,  14, 3},
    {kHsiId,     color::Model::kHSI,  15, 3},
    {kXyzId,     color::Model::kXYZ,  16, 3},
    {kLabId,     color::Model::kLAB,  17, 3},
    {kCmykUcrId, color::Model::kCMYK, 12, 4},
};
// clang-format on

static_assert(
    [] {
      for (size_t i = 0; i < std::size(kColorSpaces); ++i)
        if (kColorSpaces[i].id != kFirstId + i) return false;
      return std::size(kColorSpaces) == kLastId;
    }(),
    "kColorSpaces is indexed by id");

constexpr bool IsColorSpaceId(uint32_t id) { return id >= kFirstId && id <= kLastId; }

// The entry of a valid id (IsColorSpaceId).
constexpr const ColorSpace& SpaceOf(uint32_t id) { return kColorSpaces[id - kFirstId]; }

// Ids whose pixels are 4 bytes: CMYK and the black-generated CMYK.
constexpr bool IsQuadSpace(uint32_t id) { return SpaceOf(id).pixelBytes == 4; }

}  // namespace rx::kernels
