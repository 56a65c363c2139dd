// Images for the benchmarks: a seeded photo-like picture (smooth gradients,
// grain and hard-edged shapes, so that caches, branches and colour counts behave
// as with a photograph), the sample photographs, their grey versions, and the
// packed DIB blocks that the library's exports take.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "rastellox/platform.h"

namespace rxbench {

// Rows bottom-up (DIB storage order), each padded to 4 bytes: 3 channels are
// blue, green, red; 1 channel is a grey level.
struct Picture {
  int32_t width = 0;
  int32_t height = 0;
  int channels = 3;
  std::vector<uint8_t> bytes;

  size_t stride() const { return ((size_t(channels) * size_t(width) + 3) / 4) * 4; }
  uint8_t* row(int32_t y) { return bytes.data() + size_t(y) * stride(); }
  const uint8_t* row(int32_t y) const { return bytes.data() + size_t(y) * stride(); }
  double pixels() const { return double(width) * double(height); }
};

// The generated picture every suite measures, width × height, from a seed.
Picture PhotoLike(int32_t width, int32_t height, uint32_t seed);
constexpr int32_t kPhotoSide = 4096;
constexpr uint32_t kPhotoSeed = 20261222;

// A PNG as a 3-channel picture (grey files are expanded to three equal channels).
// Throws std::runtime_error when the file cannot be decoded.
Picture LoadPng(const std::string& path);
// The sample photographs, by path, in name order.
std::vector<std::string> SamplePhotoPaths();
// "coffee" for ".../coffee.png".
std::string StemOf(const std::string& path);

// The grey level of every pixel, (77 R + 150 G + 29 B) >> 8, as a 1-channel picture.
Picture GreyOf(const Picture& picture);
// The pixels without row padding, top row first, in the channel order given:
// "BGR", "RGB" or, for a 1-channel picture, "I".
std::vector<uint8_t> Packed(const Picture& picture, const char* order);

// A movable block holding the picture as a packed DIB: 24-bit, or 8-bit with a
// 256-entry grey-ramp palette. Null when the block cannot be made.
HGLOBAL MakeDib(const Picture& picture);

// The test card of the dither, adjustment, conversion and filter suites, kept
// as it was so that their figures stay comparable: side × side, bottom-up, a
// ramp in each channel (blue, green, red), blue at 220 on a checkerboard of
// 512 × 384 blocks with hard borders, and grain of ±12 from std::mt19937(seed).
// Depth 24 holds those bytes; depth 8 and 4 their grey (B + 2 G + R) / 4 as an
// index into a full grey-ramp palette (biClrUsed 0). Null when the block cannot
// be made.
HGLOBAL GradientCardDib(int32_t side, uint16_t depth, uint32_t seed);

// Items processed and the counter "ns_per_px": wall time per pixel in
// nanoseconds, read from the iteration time of the run.
void ReportPixels(benchmark::State& state, double pixels);

}  // namespace rxbench
