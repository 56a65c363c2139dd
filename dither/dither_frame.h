// The frame shared by the error-diffusion and window dither exports: argument and
// header checks with their status codes, the working blocks, unpacking of source
// rows into channel planes, and assembly of the result image with its fixed
// palette. What differs between the exports is the row pass that turns the
// unpacked rows into output plane rows.
#pragma once

#include <array>
#include <cstdint>

#include "frame/dib_geometry.h"
#include "platform/os.h"
#include "simd/dispatch.h"

namespace rx::dither {

// Plane order of the ChannelPlanes and of the output planes. A 1-bit target keeps
// its grey values in the red plane.
inline constexpr int kRed = 0;
inline constexpr int kGreen = 1;
inline constexpr int kBlue = 2;
inline constexpr int kPlaneCount = 3;

// Where the frame finds the pixel rows of a source of each depth: the colour
// table is taken to be complete (16 or 256 entries) right after the header.
constexpr uint32_t SourceTableEntries(uint16_t depth) {
  return depth == 4 ? 16 : depth == 8 ? 256 : 0;
}
constexpr uint64_t SourceRowsOffset(uint16_t depth) {
  return dib::kInfoHeaderSize + 4 * uint64_t{SourceTableEntries(depth)};
}

// W: entries per channel plane. Two per byte of a padded 4-bit row; the 8-bit
// stride for 8- and 24-bit sources. Never smaller than the width.
int64_t PlaneWidth(uint16_t depth, int32_t width);
// P: bytes per output plane row (the 8-bit stride for 8 bits, the 1-bit stride
// for 1 and 4 bits).
int64_t OutputPlaneStride(int32_t bits, int32_t width);
// Stride of a result row of `bits` per pixel.
int64_t ResultStride(int32_t bits, int32_t width);

// (30 R + 59 G + 11 B) / 100, unsigned and truncated: at most 255.
constexpr uint8_t GreyOf(uint32_t red, uint32_t green, uint32_t blue) {
  return static_cast<uint8_t>((30u * red + 59u * green + 11u * blue) / 100u);
}

// The source's colour table split by component, with each entry's grey, so that
// unpacking a palette row is one lookup per plane entry.
struct SourcePalette {
  std::array<uint8_t, 256> red{};
  std::array<uint8_t, 256> green{};
  std::array<uint8_t, 256> blue{};
  std::array<uint8_t, 256> grey{};
};
// `table` holds `entries` RGBQUADs (blue, green, red, reserved).
SourcePalette ReadSourcePalette(const uint8_t* table, uint32_t entries);

// Fills the three planes (W entries each) from one source row of `depth` bits.
// For a 1-bit target only the red plane is written, with the grey of every
// entry; the other two are not read for such targets. For a 24-bit source the
// entries from `width` on are left as they are (zero from the allocation).
void UnpackSourceRow(const uint8_t* row, uint16_t depth, const SourcePalette& palette,
                     uint8_t* const planes[kPlaneCount], int64_t planeWidth, int32_t width,
                     int32_t bits);

// Writes the 40 header bytes (resolution fields left 0) and the 2^bits palette.
void BuildDitherHeader(uint8_t* result, int32_t bits, int32_t width, int32_t height,
                       uint32_t imageBytes);

// Combines three 1-bit planes (rows of `planeStride` bytes) into 4-bit pixels
// 8R + 4G + 2B, `dwordsPerRow` 32-bit units per result row.
void PackBitPlanes(int64_t dwordsPerRow, int32_t height, int64_t planeStride,
                   const uint8_t* red, const uint8_t* green, const uint8_t* blue,
                   uint8_t* pixels);

// How a row pass wants its ErrorRows block laid out: `rowsPerChannel` rows of
// signed 16-bit entries per dithered channel, each spanning the image width (or
// the plane width W) plus margins.
struct ErrorRowShape {
  int32_t rowsPerChannel;
  int32_t leftMargin;
  int32_t rightMargin;
  bool spansPlaneWidth;
};

// One call's working state, handed to the row pass once the checks passed, the
// working blocks are locked and source row 0 is unpacked.
class DitherJob {
 public:
  struct Geometry {
    int32_t width;
    int32_t height;
    int32_t bits;
    int64_t planeWidth;
    int64_t outputStride;
    int64_t errorRowEntries;  // per row, margins included
  };
  struct Source {
    const uint8_t* rows;  // first row in storage order
    int64_t stride;
    uint16_t depth;
    const SourcePalette* palette;
  };
  struct Storage {
    uint8_t* planes;        // kPlaneCount * planeWidth bytes
    uint8_t* output;        // outputStride * height bytes per output plane
    int16_t* errorRows;     // channels * rowsPerChannel rows
    ErrorRowShape shape;
  };

  DitherJob(const Geometry& geometry, const Source& source, const Storage& storage);

  int32_t width() const { return geometry_.width; }
  int32_t height() const { return geometry_.height; }
  int32_t bits() const { return geometry_.bits; }
  int64_t planeWidth() const { return geometry_.planeWidth; }
  // Dithered channels: 1 (grey) for a 1-bit target, else 3 (red, green, blue).
  int channels() const { return geometry_.bits == 1 ? 1 : kPlaneCount; }
  // Entries of one error row, margins included.
  int64_t errorRowEntries() const { return geometry_.errorRowEntries; }
  int32_t leftMargin() const { return storage_.shape.leftMargin; }

  const uint8_t* plane(int channel) const { return planes_[channel]; }
  // Source row `row` in storage order, the source's depth and colour table, for
  // row passes that read the source directly instead of the unpacked planes.
  const uint8_t* sourceRow(int32_t row) const { return source_.rows + row * source_.stride; }
  uint16_t sourceDepth() const { return source_.depth; }
  const SourcePalette& palette() const { return *source_.palette; }
  uint8_t* outputRow(int channel, int32_t row) const;
  // Column 0 of error row `index` of `channel`; the margins lie on both sides.
  int16_t* errorRow(int channel, int32_t index) const;
  // Unpacks source row `row` (storage order) into the planes.
  void UnpackRow(int32_t row);

 private:
  Geometry geometry_;
  Source source_;
  Storage storage_;
  uint8_t* planes_[kPlaneCount];
};

using RowPass = void (*)(DitherJob& job);

// A row pass with the error rows it works in. A pass that reads the source rows
// itself (readsPlanes false) is handed no unpacked rows.
struct RowPassSpec {
  RowPass run;
  ErrorRowShape errorRows;
  bool readsPlanes;
};

// The fast passes of a method, one per level that has its own build; a level
// without one runs the next lower one's.
struct FastRowPasses {
  RowPassSpec baseline;  // run null: the method has no fast pass
  RowPass avx2;          // null: the baseline build at AVX2 too
};

// What an export adds to the frame: its plain pass, and the fast passes that
// give the same bytes. The frame picks one once per call, by the active level.
struct DitherMethod {
  bool acceptsEightBits;  // the window variants reduce to 1 and 4 bits only
  RowPassSpec plain;
  FastRowPasses fast;
};

// The pass a call at `level` runs (its error rows are the chosen spec's).
RowPassSpec ChooseRowPass(const DitherMethod& method, simd::Level level);

// The whole call: checks (codes in the thread's lastFilterError), working
// blocks, the method's row pass, the result image. Returns the result or null.
os::Handle RunDitherFrame(os::Handle source, int32_t bits, const DitherMethod& method);

}  // namespace rx::dither
