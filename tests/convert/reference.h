// The conversions restated from their definitions, pixel by pixel with the
// exported per-pixel functions, for comparison with the library's whole-image,
// buffer and channel operations.
#pragma once

#include <cstdint>
#include <vector>

#include "rastellox/rastellox.h"
#include "test_dib.h"

namespace convtest {

// Colour-space ids, as callers pass them.
enum : uint32_t {
  kRGB = 1,
  kYUV = 2,
  kCMY = 3,
  kCMYK = 4,
  kYIQ = 5,
  kHSV = 6,
  kHSI = 7,
  kXYZ = 8,
  kLAB = 9,
  kUCR = 10,
};

// biCompression of an image converted to `id`.
uint32_t TagOf(uint32_t id);
const char* NameOf(uint32_t id);

using Pixel3 = BYTE*(RX_CALL*)(BYTE*, const BYTE*);
using Pixel4 = DWORD(RX_CALL*)(const BYTE*);
// The exported conversion between the models of two ids (1..9): 3-byte results,
// or the packed CMYK result for target 4. Null for the same model.
Pixel3 Export3(uint32_t fromId, uint32_t toId);
Pixel4 ExportToCmyk(uint32_t fromId);

// Black generation with under-colour removal and its inverse, written out again.
void UcrFromRgb(const uint8_t rgb[3], uint8_t complements[4]);
void RgbFromUcrInks(const uint8_t inks[4], uint8_t rgb[3]);

// What converting `src` (tagged for `fromId`) to `toId` yields, walking the source
// bytes as the conversion defines it. The image result of a 24-bit target is a
// copy of the source with the converted pixels; of a CMYK target a new 32-bit
// image; of a CMYK source a new 24-bit image.
rxtest::Image ReferenceConvertImage(const rxtest::Image& src, uint32_t fromId, uint32_t toId);

// What converting the buffer yields in `target` (which holds the bytes before).
// Sources of id 10 are 4-byte units of complements.
void ReferenceConvertBuffer(const std::vector<uint8_t>& source, std::vector<uint8_t>& target,
                            uint32_t fromId, uint32_t toId);

// The merge of one pixel: channel bytes c0..c3 of model `id` to R, G, B.
void ReferenceMergePixel(uint32_t id, const uint8_t c[4], uint8_t rgb[3]);

// A seeded random image whose pixel bytes stand for model `fromId`: 24-bit, or
// 32-bit for CMYK, tagged for the id.
rxtest::Image RandomTaggedImage(int32_t width, int32_t height, uint32_t fromId, uint32_t seed);

}  // namespace convtest
