// An independent restatement of the dither exports, written from their
// definitions: whole-image loops over plain vectors, the schemes as the weight
// grids they are drawn as, error rows with wide margins. It shares no code with
// the library and is slow on purpose; the tests compare the library's result
// blocks with the blocks built here, byte for byte.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "test_dib.h"

namespace dithertest {

enum class Scheme { kFloydSteinberg, kJarvisJudiceNinke, kStucki, kBurkes, kSierra, kStevensonArce };

std::string SchemeName(Scheme scheme);

// The weight grid of a scheme: rows 0..3, columns -3..+3 (index column + 3);
// 0 where no share goes, the pixel itself marked kPixel.
inline constexpr int kPixel = -1;
struct Grid {
  int divisor;
  int rowsBelow;
  bool clearsLeadingColumns;
  int weights[4][7];
};
const Grid& GridOf(Scheme scheme);

// The whole result block (header, palette, rows) that an error-diffusion export
// returns for a 4-, 8- or 24-bit source with a complete colour table.
std::vector<uint8_t> ExpectedDiffusion(const rxtest::Image& source, int bits, Scheme scheme,
                                       bool accumulate);
// The same for the window variants; `halved` is the sharp export.
std::vector<uint8_t> ExpectedWindow(const rxtest::Image& source, int bits, bool halved);
// The same for the ordered dither of an 8-bit source.
std::vector<uint8_t> ExpectedOrdered(const rxtest::Image& source, int type);

// One window step as the sharp and smooth kernels take it: the four cells in, the
// redistributed cells out; returns whether the top-left pixel is on.
bool ReferenceWindowStep(int cells[4], int& spill, bool halved);

// Sources derived from a 24-bit photograph: an 8-bit grey-index image with a grey
// ramp palette, and a 4-bit one (the grey's top nibble, a 16-step ramp).
rxtest::Image GreyIndexImage(const rxtest::Image& photo, uint16_t bits);

}  // namespace dithertest
