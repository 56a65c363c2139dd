// The row kernels on single pixels and single windows: the share arithmetic of
// every scheme in both modes, the thresholds, the 3-3-2 levels, the window
// redistribution; and the frame's packing and unpacking routines.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "dither/diffusion_kernels.h"
#include "dither/diffusion_scheme.h"
#include "dither/dither_frame.h"
#include "dither/window_kernel.h"
#include "reference.h"

namespace {

using dithertest::Scheme;
using rx::dither::DiffusionMode;

constexpr int kMargin = 3;
constexpr int16_t kSentinel = 1000;  // tells an added share from a stored one

// Error rows E0..EK of one channel for a 1-pixel image: columns -3..+3.
struct PixelRows {
  std::vector<std::vector<int16_t>> rows;
  std::vector<int16_t*> pointers;
  explicit PixelRows(int K, int16_t fill) : rows(size_t(K + 1), std::vector<int16_t>(7, fill)) {
    for (auto& r : rows) pointers.push_back(r.data() + kMargin);
  }
  int16_t at(int row, int column) const { return rows[size_t(row)][size_t(column + kMargin)]; }
};

template <const rx::dither::DiffusionScheme& S>
uint8_t RunBilevel(PixelRows& rows, bool accumulate) {
  uint8_t out = 0xAA;
  if (accumulate)
    rx::dither::BilevelRowKernel<S, DiffusionMode::kAccumulate>(rows.pointers.data(), &out, 1);
  else
    rx::dither::BilevelRowKernel<S, DiffusionMode::kOverwrite>(rows.pointers.data(), &out, 1);
  return out;
}

// One pixel of value v through the bilevel kernel; returns the output byte.
uint8_t BilevelPixel(Scheme scheme, bool accumulate, int16_t v, PixelRows& rows) {
  rows.rows[0][kMargin] = v;
  switch (scheme) {
    case Scheme::kFloydSteinberg: return RunBilevel<rx::dither::kFloydSteinberg>(rows, accumulate);
    case Scheme::kJarvisJudiceNinke: return RunBilevel<rx::dither::kJarvisJudiceNinke>(rows, accumulate);
    case Scheme::kStucki: return RunBilevel<rx::dither::kStucki>(rows, accumulate);
    case Scheme::kBurkes: return RunBilevel<rx::dither::kBurkes>(rows, accumulate);
    case Scheme::kSierra: return RunBilevel<rx::dither::kSierraTwoRow>(rows, accumulate);
    case Scheme::kStevensonArce: return RunBilevel<rx::dither::kStevensonArce>(rows, accumulate);
  }
  return 0;
}

// Hand-worked shares: (row, column) -> the entry's value after one pixel, all
// entries having started at the sentinel 1000.
struct Entry {
  int row, column, value;
};
struct HandCase {
  const char* what;
  Scheme scheme;
  bool accumulate;
  int16_t v;
  uint8_t out;  // the output byte (pixel in the top bit)
  std::vector<Entry> entries;
};

TEST(DiffusionShares, HandWorkedPixels) {
  const HandCase cases[] = {
      // v = 239 is on with e = -16: shares -7, -3, -5, -1.
      {"FS e=-16 accumulate", Scheme::kFloydSteinberg, true, 239, 0x80,
       {{0, 1, 993}, {1, -1, 997}, {1, 0, 995}, {1, 1, -1}}},
      {"FS e=-16 overwrite", Scheme::kFloydSteinberg, false, 239, 0x80,
       {{0, 1, 993}, {1, -1, -3}, {1, 0, -5}, {1, 1, -1}}},
      // e = -1: every share truncates toward zero to 0; the stored one is still stored.
      {"FS e=-1 accumulate", Scheme::kFloydSteinberg, true, 254, 0x80,
       {{0, 1, 1000}, {1, -1, 1000}, {1, 0, 1000}, {1, 1, 0}}},
      // e = 0 spreads nothing, not even the stored share.
      {"FS e=0 accumulate", Scheme::kFloydSteinberg, true, 255, 0x80,
       {{0, 1, 1000}, {1, -1, 1000}, {1, 0, 1000}, {1, 1, 1000}}},
      {"FS e=0 overwrite", Scheme::kFloydSteinberg, false, 0, 0x00,
       {{0, 1, 1000}, {1, -1, 1000}, {1, 0, 1000}, {1, 1, 1000}}},
      // v = 128 is off with e = 128; v = 129 is on with e = -126.
      {"FS v=128", Scheme::kFloydSteinberg, true, 128, 0x00,
       {{0, 1, 1056}, {1, -1, 1024}, {1, 0, 1040}, {1, 1, 8}}},
      {"FS v=129", Scheme::kFloydSteinberg, true, 129, 0x80,
       {{0, 1, 945}, {1, -1, 977}, {1, 0, 961}, {1, 1, -7}}},
      // v = 200: e = -55, shares -24, -10, -17, -3.
      {"FS v=200", Scheme::kFloydSteinberg, true, 200, 0x80,
       {{0, 1, 976}, {1, -1, 990}, {1, 0, 983}, {1, 1, -3}}},
      // Sierra, e = 3: right trunc(6/4) = 1, the two below 0 (the one at column 0 stored).
      {"Sierra e=3", Scheme::kSierra, true, 3, 0x00, {{0, 1, 1001}, {1, -1, 1000}, {1, 0, 0}}},
      // Stevenson-Arce, e = 100: 16 (32), 6 (12), 13 (26), 15 (30), 8 (16), 2 (5).
      {"SA e=100", Scheme::kStevensonArce, true, 100, 0x00,
       {{0, 1, 1000}, {0, 2, 1016},
        {1, -3, 1006}, {1, -2, 1000}, {1, -1, 1013}, {1, 0, 1000}, {1, 1, 1015}, {1, 3, 1008},
        {2, -2, 1006}, {2, -1, 1000}, {2, 0, 1013}, {2, 2, 1006},
        {3, -3, 1002}, {3, -1, 1006}, {3, 1, 1006}, {3, 3, 2}}},
      // Stevenson-Arce, e = -7: -1 for weights 32 and 30, 0 for the rest.
      {"SA e=-7", Scheme::kStevensonArce, true, 248, 0x80,
       {{0, 2, 999}, {1, -3, 1000}, {1, -1, 1000}, {1, 1, 999}, {1, 3, 1000},
        {2, -2, 1000}, {2, 0, 1000}, {2, 2, 1000},
        {3, -3, 1000}, {3, -1, 1000}, {3, 1, 1000}, {3, 3, 0}}},
      // Jarvis-Judice-Ninke overwrite, e = 48: every share into E2 replaces.
      {"JJN e=48 overwrite", Scheme::kJarvisJudiceNinke, false, 48, 0x00,
       {{0, 1, 1007}, {0, 2, 1005}, {1, -2, 1003}, {1, 0, 1007}, {1, 2, 1003},
        {2, -2, 1}, {2, -1, 3}, {2, 0, 5}, {2, 1, 3}, {2, 2, 1}}},
      {"JJN e=48 accumulate", Scheme::kJarvisJudiceNinke, true, 48, 0x00,
       {{2, -2, 1001}, {2, -1, 1003}, {2, 0, 1005}, {2, 1, 1003}, {2, 2, 1}}},
      // Burkes, e = -32 (v = 223): the stored share is row 1, +2.
      {"Burkes e=-32", Scheme::kBurkes, true, 223, 0x80,
       {{0, 1, 992}, {0, 2, 996}, {1, -2, 998}, {1, -1, 996}, {1, 0, 992}, {1, 1, 996},
        {1, 2, -2}}},
      {"Stucki e=84", Scheme::kStucki, true, 84, 0x00,
       {{0, 1, 1016}, {0, 2, 1008}, {1, 0, 1016}, {2, -2, 1002}, {2, 0, 1008}, {2, 2, 2}}},
  };
  for (const HandCase& c : cases) {
    PixelRows rows(dithertest::GridOf(c.scheme).rowsBelow, kSentinel);
    EXPECT_EQ(BilevelPixel(c.scheme, c.accumulate, c.v, rows), c.out) << c.what;
    for (const Entry& e : c.entries)
      EXPECT_EQ(rows.at(e.row, e.column), e.value)
          << c.what << ": row " << e.row << ", column " << e.column;
  }
}

// Every scheme, both modes, a spread of values: each entry of the pixel's reach
// ends as the drawn grid and the mode say.
TEST(DiffusionShares, EverySchemeMatchesItsGrid) {
  const Scheme schemes[] = {Scheme::kFloydSteinberg, Scheme::kJarvisJudiceNinke, Scheme::kStucki,
                            Scheme::kBurkes, Scheme::kSierra, Scheme::kStevensonArce};
  const int16_t values[] = {-300, -41, -7, -1, 0, 1, 3, 37, 100, 127, 128, 129, 200, 254, 255, 256, 999};
  for (Scheme scheme : schemes) {
    const dithertest::Grid& g = dithertest::GridOf(scheme);
    int storedColumn = -4;
    for (int col = -3; col <= 3; ++col)
      if (g.weights[g.rowsBelow][col + 3] > 0) storedColumn = col;
    for (bool accumulate : {false, true}) {
      for (int16_t v : values) {
        PixelRows rows(g.rowsBelow, kSentinel);
        const bool on = v > 128;
        EXPECT_EQ(BilevelPixel(scheme, accumulate, v, rows), on ? 0x80 : 0x00);
        const int e = on ? v - 255 : v;
        for (int i = 0; i <= g.rowsBelow; ++i)
          for (int col = -3; col <= 3; ++col) {
            if (i == 0 && col == 0) continue;  // the pixel's own entry
            const int weight = g.weights[i][col + 3];
            int expected = kSentinel;
            if (weight > 0 && e != 0) {
              const bool stored = accumulate ? i == g.rowsBelow && col == storedColumn
                                             : i == g.rowsBelow;
              expected = (stored ? 0 : kSentinel) + weight * e / g.divisor;
            }
            ASSERT_EQ(rows.at(i, col), expected)
                << dithertest::SchemeName(scheme) << (accumulate ? " accumulate" : " overwrite")
                << " v=" << v << ": row " << i << ", column " << col;
          }
      }
    }
  }
}

TEST(DiffusionShares, EntriesWrapAsSixteenBitAdditions) {
  // 32767 + 56 wraps to -32713 instead of saturating or widening.
  PixelRows rows(1, 32767);
  BilevelPixel(Scheme::kFloydSteinberg, true, 128, rows);
  EXPECT_EQ(rows.at(0, 1), -32713);
}

TEST(Rgb332, LevelsAndErrors) {
  struct Case {
    int16_t red, green, blue;
    uint8_t index;
    int16_t redShare, greenShare, blueShare;  // E0[1] after: trunc(7 e / 16)
  };
  const Case cases[] = {
      {31, 31, 31, 0, 13, 13, 13},                       // levels 0, e = 31
      {-40, -40, -40, 0, -17, -17, -17},                 // level 0, e = -40
      {300, 300, 300, 7 * 32 + 7 * 4 + 3, 33, 33, 47},   // e = 76 (red, green), 108 (blue)
      {255, 255, 255, 255, 13, 13, 27},                  // e = 31, 31, 63
      {32, 64, 64, 1 * 32 + 2 * 4 + 1, 0, 0, 0},         // on the lower edges: e = 0
      {96, 255, 191, 3 * 32 + 7 * 4 + 2, 0, 13, 27},
  };
  for (const Case& c : cases) {
    PixelRows red(1, 0), green(1, 0), blue(1, 0);
    red.rows[0][kMargin] = c.red;
    green.rows[0][kMargin] = c.green;
    blue.rows[0][kMargin] = c.blue;
    uint8_t out = 0xEE;
    rx::dither::Rgb332RowKernel<rx::dither::kFloydSteinberg, DiffusionMode::kOverwrite>(
        red.pointers.data(), green.pointers.data(), blue.pointers.data(), &out, 1);
    EXPECT_EQ(out, c.index) << c.red << "," << c.green << "," << c.blue;
    EXPECT_EQ(red.at(0, 1), c.redShare);
    EXPECT_EQ(green.at(0, 1), c.greenShare);
    EXPECT_EQ(blue.at(0, 1), c.blueShare);
  }
}

TEST(BilevelRow, PacksMostSignificantBitFirstAndZeroesTheTail) {
  // Values alternately on and off without error: 255 (on, e = 0) and 0 (off).
  for (int width : {1, 7, 8, 9, 13}) {
    std::vector<int16_t> e0(size_t(width + 6), 0), e1(size_t(width + 6), 0);
    for (int x = 0; x < width; ++x) e0[size_t(x + 3)] = x % 3 == 0 ? 255 : 0;
    int16_t* rows[] = {e0.data() + 3, e1.data() + 3};
    std::vector<uint8_t> out(4, 0xFF);
    rx::dither::BilevelRowKernel<rx::dither::kFloydSteinberg, DiffusionMode::kOverwrite>(
        rows, out.data(), width);
    std::vector<uint8_t> expected(4, 0xFF);
    for (int b = 0; b < (width + 7) / 8; ++b) expected[size_t(b)] = 0;
    for (int x = 0; x < width; ++x)
      if (x % 3 == 0) expected[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
    EXPECT_EQ(out, expected) << "width " << width;
  }
}

// Window steps: cells and spill in, cells, pixel and spill out.
struct WindowCase {
  std::array<int, 4> cells;
  int spill;
  bool halved;
  std::array<int, 4> after;
  bool on;
  int spillAfter;
};

const WindowCase kWindowCases[] = {
    {{255, 255, 255, 255}, 0, false, {255, 255, 255, 255}, true, 0},
    // P = 400: n = 1, R = 145; cells 1 and 2 tie, so rank 1 is cell 2.
    {{100, 100, 100, 100}, 0, false, {255, 0, 145, 0}, true, 0},
    {{50, 20, 10, 0}, 0, false, {80, 0, 0, 0}, false, 80},
    {{50, 20, 10, 0}, 0, true, {80, 0, 0, 0}, false, 40},
    // n = 4 with remainder 200 dropped.
    {{255, 255, 255, 255}, 200, true, {255, 255, 255, 255}, true, 0},
    // All equal: the top cell is cell 0, the bottom cell 3.
    {{0, 0, 0, 0}, 254, false, {254, 0, 0, 0}, false, 254},
    {{0, 0, 0, 0}, 253, true, {253, 0, 0, 0}, false, 126},
    // Top cell 1 (first of the largest), bottom cell 3 (last of the smallest);
    // of cells 0 and 2 the larger, cell 2, ranks 1.
    {{10, 200, 200, 10}, 0, false, {0, 255, 165, 0}, false, 0},
    // P = 700: n = 2, R = 190; ranks 0, 2, 1, 3.
    {{200, 200, 200, 100}, 0, false, {255, 190, 255, 0}, true, 0},
    // The first other wins only when strictly larger.
    {{5, 90, 40, 200}, 0, false, {0, 80, 0, 255}, false, 0},
    {{5, 40, 90, 200}, 10, false, {0, 0, 90, 255}, false, 0},
    // Cells 0 and 1 share the smallest value: the last of them, cell 1, is the
    // bottom cell, so cell 0 ranks 2 and takes the remainder (n = 2, R = 90).
    {{100, 100, 200, 200}, 0, false, {90, 0, 255, 255}, false, 90},
    // n = 3 and the remainder on the bottom cell.
    {{250, 250, 250, 100}, 0, true, {255, 255, 255, 85}, true, 0},
};

TEST(WindowKernel, RedistributesByRank) {
  for (const WindowCase& c : kWindowCases) {
    rx::dither::WindowCells cells{{c.cells[0], c.cells[1], c.cells[2], c.cells[3]}};
    int32_t spill = c.spill;
    const bool on = rx::dither::RedistributeWindow(
        cells, spill, c.halved ? rx::dither::WindowCarry::kHalved : rx::dither::WindowCarry::kFull);
    const std::array<int, 4> after{cells.cell[0], cells.cell[1], cells.cell[2], cells.cell[3]};
    EXPECT_EQ(after, c.after) << c.cells[0] << "," << c.cells[1] << "," << c.cells[2] << ","
                              << c.cells[3] << " spill " << c.spill;
    EXPECT_EQ(on, c.on);
    EXPECT_EQ(spill, c.spillAfter);

    // The test's own restatement must agree with the same hand-worked values.
    int ref[4] = {c.cells[0], c.cells[1], c.cells[2], c.cells[3]};
    int refSpill = c.spill;
    EXPECT_EQ(dithertest::ReferenceWindowStep(ref, refSpill, c.halved), c.on);
    EXPECT_EQ((std::array<int, 4>{ref[0], ref[1], ref[2], ref[3]}), c.after);
    EXPECT_EQ(refSpill, c.spillAfter);
  }
}

TEST(WindowKernel, RowCarriesSpillAndUsesTheColumnPastTheLast) {
  // Width 2, T = 30 30 | 30, B = 30 30 | 30, smooth.
  // x = 0: P = 120 -> cell 0 gets 120, off, spill 120.
  // x = 1: cells T1 = 0, T2 = 30, B1 = 0, B2 = 30, P = 180: top cell is cell 1
  //   (T2), bottom cell 2 (B1); cells 0 and 3: 0 > 30? no, so rank 1 is cell 3.
  //   Cell 1 gets 180, the rest 0: pixel 1 off, T2 = 180.
  std::vector<int16_t> top{30, 30, 30}, bottom{30, 30, 30};
  uint8_t out = 0xFF;
  rx::dither::WindowRowKernel(top.data(), bottom.data(), &out, 2, rx::dither::WindowCarry::kFull);
  EXPECT_EQ(out, 0x00);
  EXPECT_EQ(top, (std::vector<int16_t>{120, 0, 180}));
  EXPECT_EQ(bottom, (std::vector<int16_t>{0, 0, 0}));
}

TEST(Frame, PackBitPlanesCombinesPlanesIntoEvenNibbles) {
  // Width 10: two plane bytes per row, D = 2 dwords per result row.
  const uint8_t red[] = {0b10000001, 0b01000000, 0, 0};
  const uint8_t green[] = {0b11000000, 0b11000000, 0, 0};
  const uint8_t blue[] = {0b10100000, 0b10000000, 0, 0};
  uint8_t pixels[8];
  rx::dither::PackBitPlanes(2, 1, 4, red, green, blue, pixels);
  // Pixels 0..7: 14, 4, 2, 0, 0, 0, 0, 8; pixels 8, 9: 6, 12; the rest 0.
  const uint8_t expected[] = {0xE4, 0x20, 0x00, 0x08, 0x6C, 0x00, 0x00, 0x00};
  EXPECT_EQ(std::vector<uint8_t>(pixels, pixels + 8), std::vector<uint8_t>(expected, expected + 8));
}

TEST(Frame, UnpackGreyAndPalettePlanes) {
  // 8-bit row of width 3 (W = 4): the padding byte is looked up too.
  std::vector<uint8_t> table(256 * 4, 0);
  auto entry = [&](int i, uint8_t b, uint8_t g, uint8_t r) {
    table[size_t(4 * i)] = b;
    table[size_t(4 * i + 1)] = g;
    table[size_t(4 * i + 2)] = r;
  };
  entry(0, 9, 9, 9);
  entry(1, 255, 0, 0);
  entry(2, 0, 255, 0);
  entry(3, 0, 0, 255);
  const rx::dither::SourcePalette palette = rx::dither::ReadSourcePalette(table.data(), 256);
  const uint8_t row[] = {1, 2, 3, 0};
  std::array<std::array<uint8_t, 4>, 3> planes{};
  uint8_t* p[] = {planes[0].data(), planes[1].data(), planes[2].data()};
  rx::dither::UnpackSourceRow(row, 8, palette, p, 4, 3, 4);
  EXPECT_EQ(planes[0], (std::array<uint8_t, 4>{0, 0, 255, 9}));
  EXPECT_EQ(planes[1], (std::array<uint8_t, 4>{0, 255, 0, 9}));
  EXPECT_EQ(planes[2], (std::array<uint8_t, 4>{255, 0, 0, 9}));
  // Grey: blue 255 -> 28, green 255 -> 150, red 255 -> 76, 9 -> 9.
  rx::dither::UnpackSourceRow(row, 8, palette, p, 4, 3, 1);
  EXPECT_EQ(planes[0], (std::array<uint8_t, 4>{28, 150, 76, 9}));
  // 4-bit: high nibble first.
  const uint8_t nibbles[] = {0x12, 0x30, 0, 0};
  std::array<std::array<uint8_t, 8>, 3> wide{};
  uint8_t* q[] = {wide[0].data(), wide[1].data(), wide[2].data()};
  rx::dither::UnpackSourceRow(nibbles, 4, palette, q, 8, 3, 4);
  EXPECT_EQ(wide[0], (std::array<uint8_t, 8>{0, 0, 255, 9, 9, 9, 9, 9}));
  // 24-bit: blue, green, red; entries past the width untouched.
  const uint8_t bgr[] = {1, 2, 3, 4, 5, 6};
  std::array<std::array<uint8_t, 4>, 3> direct{};
  for (auto& d : direct) d.fill(77);
  uint8_t* d3[] = {direct[0].data(), direct[1].data(), direct[2].data()};
  rx::dither::UnpackSourceRow(bgr, 24, palette, d3, 4, 2, 8);
  EXPECT_EQ(direct[0], (std::array<uint8_t, 4>{3, 6, 77, 77}));
  EXPECT_EQ(direct[2], (std::array<uint8_t, 4>{1, 4, 77, 77}));
}

}  // namespace
