/*
 * Builds expected conversion results by walking source pixels and calling the exported per-pixel
 * function found in a table indexed by colour-space id. That table is filled on the first lookup,
 * never changes afterwards, and is the only state the functions share. Id 10 has no entry in it,
 * so its arithmetic is written out in UcrFromRgb and RgbFromUcrInks. The image path reads and
 * writes pixels with their bytes reversed, in rows padded for 24 bits, while the buffer path uses
 * forward order without padding. For the other ids the arithmetic is the exports' own, so a match
 * shows agreement with them, not that their formulas are right.
 */
#include "reference.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace convtest {

namespace {

// The macros below paste these names together from a model name, and the values equal the public
// ids, so a table slot can be looked up directly by id.
enum : uint32_t {
  kIdRGB = kRGB,
  kIdYUV = kYUV,
  kIdCMY = kCMY,
  kIdCMYK = kCMYK,
  kIdYIQ = kYIQ,
  kIdHSV = kHSV,
  kIdHSI = kHSI,
  kIdXYZ = kXYZ,
  kIdLAB = kLAB,
};

// Every exported pair with a 3-byte result, and every source of a CMYK result.
#define CONVTEST_PAIRS3(X)                                                                        \
  X(CMYK, CMY)                                                                                    \
  X(CMYK, HSI) X(CMYK, HSV) X(CMYK, LAB) X(CMYK, RGB) X(CMYK, XYZ) X(CMYK, YIQ) X(CMYK, YUV)      \
      X(CMY, HSI) X(CMY, HSV) X(CMY, LAB) X(CMY, RGB) X(CMY, XYZ) X(CMY, YIQ) X(CMY, YUV)         \
          X(HSI, CMY) X(HSI, HSV) X(HSI, LAB) X(HSI, RGB) X(HSI, XYZ) X(HSI, YIQ) X(HSI, YUV)     \
              X(HSV, CMY) X(HSV, HSI) X(HSV, LAB) X(HSV, RGB) X(HSV, XYZ) X(HSV, YIQ) X(HSV, YUV) \
                  X(LAB, CMY) X(LAB, HSI) X(LAB, HSV) X(LAB, RGB) X(LAB, XYZ) X(LAB, YIQ)         \
                      X(LAB, YUV) X(RGB, CMY) X(RGB, HSI) X(RGB, HSV) X(RGB, LAB) X(RGB, XYZ)     \
                          X(RGB, YIQ) X(RGB, YUV) X(XYZ, CMY) X(XYZ, HSI) X(XYZ, HSV) X(XYZ, LAB) \
                              X(XYZ, RGB) X(XYZ, YIQ) X(XYZ, YUV) X(YIQ, CMY) X(YIQ, HSI)         \
                                  X(YIQ, HSV) X(YIQ, LAB) X(YIQ, RGB) X(YIQ, XYZ) X(YIQ, YUV)     \
                                      X(YUV, CMY) X(YUV, HSI) X(YUV, HSV) X(YUV, LAB) X(YUV, RGB) \
                                          X(YUV, XYZ) X(YUV, YIQ)
#define CONVTEST_CMYK_SOURCES(X) X(CMY) X(HSI) X(HSV) X(LAB) X(RGB) X(XYZ) X(YIQ) X(YUV)

// Both tables have 11 slots per dimension so that ids 0 to 10 index them directly. A slot that no
// macro line fills stays null: equal models, ids 0 and 10, and target CMYK in pixel3.
struct Exports {
  std::array<std::array<Pixel3, 11>, 11> pixel3{};
  std::array<Pixel4, 11> toCmyk{};
  Exports() {
#define CONVTEST_ENTRY3(F, T) pixel3[kId##F][kId##T] = &::F##to##T;
#define CONVTEST_ENTRY4(F) toCmyk[kId##F] = &::F##toCMYK;
    CONVTEST_PAIRS3(CONVTEST_ENTRY3)
    CONVTEST_CMYK_SOURCES(CONVTEST_ENTRY4)
#undef CONVTEST_ENTRY3
#undef CONVTEST_ENTRY4
  }
};

const Exports& TheExports() {
  static const Exports exports;
  return exports;
}

// Rounds a row of 3-byte pixels up to a multiple of four: width 33 gives 99 bytes of pixels and a
// stride of 100.
int32_t Stride24(int32_t w) { return ((3 * w + 3) / 4) * 4; }

// The lowest byte comes out first: 0x04030201 becomes 1, 2, 3, 4.
void Unpack(DWORD v, uint8_t out[4]) {
  for (int k = 0; k < 4; ++k) out[k] = static_cast<uint8_t>(v >> (8 * k));
}

double Clamp01(double v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

}  // namespace

// Ids 4 and 10 share tag 12, so the tag alone can't tell them apart. The id must be at most 10, as
// the lookup has no range check.
uint32_t TagOf(uint32_t id) {
  static constexpr uint32_t kTags[] = {0, 0, 10, 11, 12, 13, 14, 15, 16, 17, 12};
  return kTags[id];
}

const char* NameOf(uint32_t id) {
  static constexpr const char* kNames[] = {"?",   "RGB", "YUV", "CMY", "CMYK",    "YIQ",
                                           "HSV", "HSI", "XYZ", "LAB", "CMYK-UCR"};
  return id <= 10 ? kNames[id] : "?";
}

// Neither lookup checks its ids or its result: ids must be at most 10, and a caller must rule out
// null pairs before calling through the pointer.
Pixel3 Export3(uint32_t fromId, uint32_t toId) { return TheExports().pixel3[fromId][toId]; }
Pixel4 ExportToCmyk(uint32_t fromId) { return TheExports().toCmyk[fromId]; }

void UcrFromRgb(const uint8_t rgb[3], uint8_t complements[4]) {
  double ink[3];
  for (int k = 0; k < 3; ++k) ink[k] = 1.0 - rgb[k] / 255.0;
  const double n = std::min(ink[0], std::min(ink[1], ink[2]));
  // Black starts once the smallest ink passes 0.3 and rises linearly to 0.9 at full ink. For RGB
  // 0, 0, 0 black is 0.9 and 0.1 is removed from each ink, so all four complements are 25.5,
  // truncated to 25.
  const double black = n < 0.3 ? 0.0 : (n - 0.3) * 0.9 / 0.7;
  const double removed = 0.1 * n;
  for (int k = 0; k < 3; ++k)
    complements[k] = static_cast<uint8_t>(255.0 * (1.0 - Clamp01(ink[k] - removed)));
  complements[3] = static_cast<uint8_t>(255.0 * (1.0 - Clamp01(black)));
}

void RgbFromUcrInks(const uint8_t inks[4], uint8_t rgb[3]) {
  const double k = inks[3] / 255.0;
  // Solves the black ramp for the smallest ink, n = (k + 0.3857) / 1.2857, and takes the tenth
  // that was removed. Zero black always gives n = 0.3, even if the real minimum was lower, so
  // white comes back as 255 * 0.97, truncated to 247.
  const double e = ((k + 0.3857142857142858) / 1.2857142857142858) * 0.1;
  for (int c = 0; c < 3; ++c)
    rgb[c] = static_cast<uint8_t>(255.0 * (1.0 - Clamp01(inks[c] / 255.0 + e)));
}

// The ids must differ, because the export for equal models is null and is called unchecked.
rxtest::Image ReferenceConvertImage(const rxtest::Image& src, uint32_t fromId, uint32_t toId) {
  const int32_t w = src.width;
  const int32_t h = src.height;
  const int32_t s24 = Stride24(w);
  const int32_t s32 = 4 * w;
  const uint8_t* in = src.rows.data();
  if (fromId == kCMYK) {
    rxtest::Image out = rxtest::BlankImage(w, h, 24);
    out.clrUsed = src.clrUsed;
    out.xPelsPerMeter = src.xPelsPerMeter;
    out.yPelsPerMeter = src.yPelsPerMeter;
    out.compression = TagOf(toId);
    for (int32_t i = 0; i < h * s32; ++i) {
      // Only the first byte of each 4-byte pixel does any work. With target id 10 no pixel is
      // written, and the result is the blank image with its header fields set.
      if ((i % s32) % 4 != 0 || toId == kUCR) continue;
      const uint8_t cmyk[4] = {in[i + 3], in[i + 2], in[i + 1], in[i]};
      uint8_t v[3];
      Export3(kCMYK, toId)(v, cmyk);
      // The same pixel of the padded 24-bit rows, stored reversed.
      const int32_t p = ((i % s32) / 4) * 3 + s24 * (i / s32);
      // With width 5 the strides are 20 and 16, so source byte 28 is pixel 2 of row 1 and lands at
      // 6 + 16 = 22.
      out.rows[size_t(p)] = v[2];
      out.rows[size_t(p) + 1] = v[1];
      out.rows[size_t(p) + 2] = v[0];
    }
    return out;
  }
  const bool quad = toId == kCMYK || toId == kUCR;
  // Copying the source keeps its row padding in a 24-bit result, since the loop writes pixel bytes
  // only.
  rxtest::Image out = quad ? rxtest::BlankImage(w, h, 32) : src;
  out.clrUsed = src.clrUsed;
  out.xPelsPerMeter = src.xPelsPerMeter;
  out.yPelsPerMeter = src.yPelsPerMeter;
  out.compression = TagOf(toId);
  for (int32_t i = 0; i < h * s24; ++i) {
    const int32_t r = i % s24;
    // Skips row padding and the second and third byte of each pixel.
    if (r >= 3 * w || r % 3 != 0) continue;
    const uint8_t p[3] = {in[i + 2], in[i + 1], in[i]};
    if (quad) {
      uint8_t v[4];
      if (toId == kCMYK) {
        Unpack(ExportToCmyk(fromId)(p), v);
      } else if (fromId == kRGB) {
        UcrFromRgb(p, v);
      } else {
        continue;  // black generation only from RGB
      }
      // 32-bit rows need no padding, so the pixel number times 4 is the offset. At width 33, byte
      // 103 is pixel 1 of row 1: (1 + 33) * 4 = 136.
      const int32_t q = ((i % s24) / 3 + w * (i / s24)) * 4;
      for (int k = 0; k < 4; ++k) out.rows[size_t(q + k)] = v[3 - k];
    } else {
      uint8_t v[3];
      Export3(fromId, toId)(v, p);
      for (int k = 0; k < 3; ++k) out.rows[size_t(i + k)] = v[2 - k];
    }
  }
  return out;
}

void ReferenceConvertBuffer(const std::vector<uint8_t>& source, std::vector<uint8_t>& target,
                            uint32_t fromId, uint32_t toId) {
  const size_t count = source.size();
  const size_t unit = (fromId == kCMYK || fromId == kUCR) ? 4 : 3;
  // A trailing partial pixel is left unconverted. The target must already have room for 3 or 4
  // bytes per pixel, and pairs skipped below leave its bytes as they were.
  for (size_t i = 0; i + unit <= count; i += unit) {
    const uint8_t* p = source.data() + i;
    const size_t k = i / unit;  // pixel number
    if (fromId == toId) continue;
    if (fromId == kUCR) {
      if (toId != kRGB) continue;
      // The buffer holds complements, while RgbFromUcrInks expects ink amounts.
      const uint8_t inks[4] = {uint8_t(255 - p[0]), uint8_t(255 - p[1]), uint8_t(255 - p[2]),
                               uint8_t(255 - p[3])};
      RgbFromUcrInks(inks, target.data() + 3 * k);
    } else if (toId == kUCR) {
      if (fromId == kRGB) UcrFromRgb(p, target.data() + 4 * k);
    } else if (toId == kCMYK) {
      if (fromId != kCMYK) Unpack(ExportToCmyk(fromId)(p), target.data() + 4 * k);
    } else {
      Export3(fromId, toId)(target.data() + 3 * k, p);
    }
  }
}

void ReferenceMergePixel(uint32_t id, const uint8_t c[4], uint8_t rgb[3]) {
  switch (id) {
    // RGB needs its own case because Export3 has no entry from a model to itself.
    case kRGB:
      rgb[0] = c[0], rgb[1] = c[1], rgb[2] = c[2];
      return;
    case kUCR: {
      const uint8_t inks[4] = {uint8_t(255 - c[0]), uint8_t(255 - c[1]), uint8_t(255 - c[2]),
                               uint8_t(255 - c[3])};
      RgbFromUcrInks(inks, rgb);
      return;
    }
    default:
      Export3(id, kRGB)(rgb, c);
  }
}

rxtest::Image RandomTaggedImage(int32_t width, int32_t height, uint32_t fromId, uint32_t seed) {
  rxtest::Image image =
      rxtest::RandomImage(width, height, fromId == kCMYK ? uint16_t{32} : uint16_t{24}, seed);
  image.compression = TagOf(fromId);
  return image;
}

}  // namespace convtest
