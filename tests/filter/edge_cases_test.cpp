// The filters' small cases with results worked out by hand: kernel orientation,
// divisor normalisation and rounding, grey modes, clamping, uniform images and
// single pixels through every built-in filter, in place against a new block.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "convolution_calls.h"
#include "test_dib.h"

namespace filter_test {
namespace {

// A 3 × 3 (or other size) caller list with the given entries set, the rest 0.
std::vector<short> ListWith(int size, std::vector<std::pair<int, short>> entries, short divisor) {
  std::vector<short> list(static_cast<size_t>(size * size) + 1, 0);
  for (auto [n, value] : entries) list[static_cast<size_t>(n)] = value;
  list.back() = divisor;
  return list;
}

Request UserRequest(std::vector<short> list, UINT createNew = 1, UINT greyMode = 0) {
  Request r;
  r.kind = 1;
  r.size = static_cast<WORD>(std::lround(std::sqrt(double(list.size() - 1))));
  r.kernel = std::move(list);
  r.createNew = createNew;
  r.greyMode = greyMode;
  return r;
}

// Neutral grey pixels (all three channels equal) of the given levels, in stored
// rows.
rxtest::Image Greys(const std::vector<std::vector<int>>& storedRows) {
  const int height = static_cast<int>(storedRows.size());
  const int width = static_cast<int>(storedRows[0].size());
  rxtest::Image image = rxtest::BlankImage(width, height, 24);
  for (int r = 0; r < height; ++r)
    for (int x = 0; x < width; ++x)
      std::memset(PixelAt(image, r, x), storedRows[static_cast<size_t>(r)][static_cast<size_t>(x)], 3);
  return image;
}

std::vector<std::vector<int>> LevelsOf(const rxtest::Image& image) {
  std::vector<std::vector<int>> levels(static_cast<size_t>(image.height));
  for (int r = 0; r < image.height; ++r)
    for (int x = 0; x < image.width; ++x) {
      const uint8_t* p = PixelAt(image, r, x);
      EXPECT_TRUE(p[0] == p[1] && p[1] == p[2]) << "pixel " << x << " of row " << r << " not grey";
      levels[static_cast<size_t>(r)].push_back(p[0]);
    }
  return levels;
}

// ---- Orientation of a caller's list ------------------------------------------------

TEST(KernelOrientation, ListEntriesReachRightNeighbourAndNextStoredRow) {
  // Greys by stored row; distinct everywhere so every neighbour shows.
  const rxtest::Image image = Greys({{10, 40, 70}, {100, 130, 160}, {190, 220, 250}});
  struct Case {
    const char* name;
    int entry;
    std::vector<std::vector<int>> expected;
  } cases[] = {
      // Entry 1 weighs the right-hand neighbour: d = g(right) - g; the last column
      // sees itself.
      {"entry 1: right neighbour", 1, {{40, 70, 70}, {130, 160, 160}, {220, 250, 250}}},
      // Entry 3 weighs the next stored row; the last stored row sees itself.
      {"entry 3: next stored row", 3, {{100, 130, 160}, {190, 220, 250}, {190, 220, 250}}},
      // Entry 7 weighs the left-hand neighbour, entry 5 the previous stored row.
      {"entry 7: left neighbour", 7, {{10, 10, 40}, {100, 100, 130}, {190, 190, 220}}},
      {"entry 5: previous stored row", 5, {{10, 40, 70}, {10, 40, 70}, {100, 130, 160}}},
      // Entry 4 alone with divisor 0: the divisor becomes 1 and nothing moves.
      {"entry 4: the pixel itself", 4, {{10, 40, 70}, {100, 130, 160}, {190, 220, 250}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Filtered out = RunFilter(image, UserRequest(ListWith(3, {{c.entry, 1}}, c.entry == 4 ? 0 : 1)));
    ASSERT_EQ(out.status, 0u);
    EXPECT_EQ(LevelsOf(out.image), c.expected);
  }
}

TEST(KernelOrientation, TwoPixelWideImageRepeatsEachEdgePixel) {
  const rxtest::Image image = Greys({{30, 90}});
  // Right neighbour: column 1 sees itself repeated; left neighbour: column 0 does.
  EXPECT_EQ(LevelsOf(RunFilter(image, UserRequest(ListWith(3, {{1, 1}}, 1))).image),
            (std::vector<std::vector<int>>{{90, 90}}));
  EXPECT_EQ(LevelsOf(RunFilter(image, UserRequest(ListWith(3, {{7, 1}}, 1))).image),
            (std::vector<std::vector<int>>{{30, 30}}));
}

// ---- Channels follow the grey delta ---------------------------------------------------

TEST(GreyDelta, RightNeighbourMovesEveryChannelByTheGreyDifference) {
  rxtest::Image image = rxtest::BlankImage(2, 1, 24);
  const uint8_t left[3] = {10, 20, 30};      // grey (plain mean) 20
  const uint8_t right[3] = {200, 50, 110};   // grey 120
  std::memcpy(PixelAt(image, 0, 0), left, 3);
  std::memcpy(PixelAt(image, 0, 1), right, 3);
  const Filtered out = RunFilter(image, UserRequest(ListWith(3, {{1, 1}}, 1)));
  ASSERT_EQ(out.status, 0u);
  const uint8_t* p0 = PixelAt(out.image, 0, 0);
  const uint8_t* p1 = PixelAt(out.image, 0, 1);
  EXPECT_EQ((std::vector<int>{p0[0], p0[1], p0[2]}), (std::vector<int>{110, 120, 130}));
  EXPECT_EQ((std::vector<int>{p1[0], p1[1], p1[2]}), (std::vector<int>{200, 50, 110}));
}

// An edge detector (coefficients summing to 0, divisor 0 → 1) gives S = 0 on a
// uniform image, so each channel drops by the pixel's grey: that reads the grey.
TEST(GreyDelta, GreyModesOfPrimaryColours) {
  const std::vector<short> edge = ListWith(3, {{0, -1}, {1, -1}, {2, -1}, {3, -1}, {4, 8},
                                               {5, -1}, {6, -1}, {7, -1}, {8, -1}}, 0);
  struct Case {
    const char* name;
    uint8_t bgr[3];
    UINT greyMode;
    int grey;
  } cases[] = {
      {"red, weighted", {0, 0, 255}, 1, 78},   {"blue, weighted", {255, 0, 0}, 1, 29},
      {"green, weighted", {0, 255, 0}, 1, 147}, {"red, plain", {0, 0, 255}, 0, 85},
      {"blue, plain", {255, 0, 0}, 0, 85},      {"green, plain", {0, 255, 0}, 0, 85},
      {"green, mode 7 is plain", {0, 255, 0}, 7, 85},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Filtered out =
        RunFilter(Uniform(4, 3, c.bgr[0], c.bgr[1], c.bgr[2]), UserRequest(edge, 1, c.greyMode));
    ASSERT_EQ(out.status, 0u);
    for (int r = 0; r < 3; ++r)
      for (int x = 0; x < 4; ++x)
        for (int ch = 0; ch < 3; ++ch)
          ASSERT_EQ(PixelAt(out.image, r, x)[ch], c.bgr[ch] == 255 ? 255 - c.grey : 0);
  }
  // A uniform neutral grey turns black.
  const Filtered grey = RunFilter(Uniform(5, 5, 120, 120, 120), UserRequest(edge));
  EXPECT_EQ(LevelsOf(grey.image), std::vector<std::vector<int>>(5, std::vector<int>(5, 0)));
}

// Channels clamp at 0 and 255 on their own; the pixel's other channels still
// move by the full delta.
TEST(GreyDelta, ChannelsClampIndependently) {
  struct Case {
    const char* name;
    short centre;  // centre coefficient over divisor 10: Q = trunc(centre × g / 10)
    uint8_t bgr[3];
    uint8_t expected[3];
  } cases[] = {
      {"d = +10 lifts 250 to 255", 11, {250, 50, 0}, {255, 60, 10}},     // grey 100
      {"d = -10 drops 5 to 0", 9, {5, 150, 145}, {0, 140, 135}},         // grey 100
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Filtered out = RunFilter(Uniform(3, 2, c.bgr[0], c.bgr[1], c.bgr[2]),
                                   UserRequest(ListWith(3, {{4, c.centre}}, 10)));
    ASSERT_EQ(out.status, 0u);
    for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(PixelAt(out.image, 1, 2)[ch], c.expected[ch]);
  }
}

// ---- Divisors ---------------------------------------------------------------------------

// Uniform images whose only non-zero channel is blue, so the grey (plain mean) is
// a third of it and the blue channel shows the delta unclamped.
TEST(Divisors, NormalisationAndRounding) {
  struct Case {
    const char* name;
    short centre;
    short divisor;
    uint8_t blue;  // grey = blue / 3
    int expectedBlue;
  } cases[] = {
      // S = -3, divisor 2 shifts: Q = -2, d = -5 (truncation would give 5).
      {"divisor 2 rounds S = -3 down to -2", -1, 2, 9, 4},
      // S = -4, divisor 3 truncates: Q = -1, d = -5 (flooring would give 6).
      {"divisor 3 truncates S = -4 to -1", -1, 3, 12, 7},
      // A given -2 with a positive kernel: divisor 2, kernel negated. S = -2g,
      // Q = -g, d = -2g.
      {"divisor -2 negates the kernel", 2, -2, 90, 30},
      {"divisor +2 with the same kernel changes nothing", 2, 2, 90, 90},
      // Divisor 0 takes the coefficient sum (here 3): Q = g.
      {"divisor 0 becomes the coefficient sum", 3, 0, 90, 90},
      // -32768 has no 16-bit magnitude: the kernel is negated and Q truncates to 0.
      {"divisor -32768 leaves Q = 0", 5, -32768, 90, 60},
      // 128 is a power of two beyond 64: truncation, not a shift. S = -127 gives
      // Q = 0 and d = -1 (a shift would give Q = -1 and d = -2).
      {"divisor 128 truncates", -127, 128, 3, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Filtered out =
        RunFilter(Uniform(3, 3, c.blue, 0, 0), UserRequest(ListWith(3, {{4, c.centre}}, c.divisor)));
    ASSERT_EQ(out.status, 0u);
    EXPECT_EQ(PixelAt(out.image, 1, 1)[0], c.expectedBlue);
  }
}

// ---- Built-in filters --------------------------------------------------------------------

struct BuiltinCase {
  WORD kind;
  WORD size;
};
const BuiltinCase kBuiltins[] = {{3, 3}, {3, 5}, {3, 7}, {4, 3}, {4, 5},
                                 {5, 3}, {5, 5}, {6, 3}, {6, 5}};

Request BuiltinRequest(BuiltinCase b, UINT createNew = 1, UINT greyMode = 0) {
  Request r;
  r.kind = b.kind;
  r.size = b.size;
  r.createNew = createNew;
  r.greyMode = greyMode;
  return r;
}

// Every built-in kernel sums to its divisor: uniform images keep every byte,
// edge rows and columns included, whatever the geometry (one pixel too).
TEST(BuiltinFilters, UniformImagesAndSinglePixelsStayUnchanged) {
  const uint8_t colours[][3] = {{0, 0, 0}, {255, 255, 255}, {17, 200, 93}, {255, 0, 128}};
  for (BuiltinCase b : kBuiltins)
    for (const auto& c : colours)
      for (auto [w, h] : std::vector<std::pair<int, int>>{{1, 1}, {2, 3}, {7, 1}, {9, 8}})
        for (UINT greyMode : {0u, 1u}) {
          SCOPED_TRACE(testing::Message() << "kind " << b.kind << " size " << b.size << " on "
                                          << w << "x" << h << ", grey mode " << greyMode);
          const rxtest::Image image = Uniform(w, h, c[0], c[1], c[2]);
          const Filtered out = RunFilter(image, BuiltinRequest(b, 1, greyMode));
          ASSERT_EQ(out.status, 0u);
          ASSERT_EQ(out.image.rows, image.rows);
        }
}

// A neutral grey image of level L with one pixel of level L + k: for the
// sharpening kernels (divisor 1) each pixel near it moves by k × the kernel weight
// that reaches it, minus k at the pixel itself.
TEST(BuiltinFilters, SharpeningSinglePixel) {
  struct Case {
    const char* name;
    WORD kind;
    WORD size;
    std::vector<std::vector<int>> weights;
  } cases[] = {
      {"Sharpen 3", 5, 3, {{0, -1, 0}, {-1, 5, -1}, {0, -1, 0}}},
      {"SharpenMore 3", 6, 3, {{-1, -1, -1}, {-1, 9, -1}, {-1, -1, -1}}},
      {"Sharpen 5", 5, 5,
       {{-1, -2, -1, -2, -1}, {-2, 1, 3, 1, -2}, {-1, 3, 9, 3, -1}, {-2, 1, 3, 1, -2},
        {-1, -2, -1, -2, -1}}},
      {"SharpenMore 5", 6, 5,
       {{-1, -2, -4, -2, -1}, {-2, 1, 4, 1, -2}, {-4, 4, 17, 4, -4}, {-2, 1, 4, 1, -2},
        {-1, -2, -4, -2, -1}}},
  };
  const int level = 100, k = 3, n = 9, centre = 4;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::vector<int>> levels(n, std::vector<int>(n, level));
    levels[centre][centre] = level + k;
    const Filtered out = RunFilter(Greys(levels), BuiltinRequest({c.kind, c.size}));
    ASSERT_EQ(out.status, 0u);
    const int h = c.size / 2;
    std::vector<std::vector<int>> expected = levels;
    for (int dr = -h; dr <= h; ++dr)
      for (int dc = -h; dc <= h; ++dc)
        expected[centre + dr][centre + dc] +=
            k * c.weights[h + dr][h + dc] - (dr == 0 && dc == 0 ? k : 0);
    EXPECT_EQ(LevelsOf(out.image), expected);
  }
  // The same by the Part's own words for size 3: +4k / -k / unchanged, and +8k /
  // -k all round; here with the rise clamped at 255.
  std::vector<std::vector<int>> bright(3, std::vector<int>(3, 200));
  bright[1][1] = 230;
  EXPECT_EQ(LevelsOf(RunFilter(Greys(bright), BuiltinRequest({5, 3})).image),
            (std::vector<std::vector<int>>{{200, 170, 200}, {170, 255, 170}, {200, 170, 200}}));
  EXPECT_EQ(LevelsOf(RunFilter(Greys(bright), BuiltinRequest({6, 3})).image),
            (std::vector<std::vector<int>>{{170, 170, 170}, {170, 255, 170}, {170, 170, 170}}));
}

TEST(BuiltinFilters, AverageAndBlurSinglePixel) {
  // Average 3 of 90 with one 135: every pixel whose window holds it gets
  // (8 × 90 + 135) / 9 = 95; Q - g = 5 around it, and -40 at the pixel itself.
  std::vector<std::vector<int>> levels(5, std::vector<int>(5, 90));
  levels[2][2] = 135;
  std::vector<std::vector<int>> expected = levels;
  for (int r = 1; r <= 3; ++r)
    for (int x = 1; x <= 3; ++x) expected[r][x] = 95;
  EXPECT_EQ(LevelsOf(RunFilter(Greys(levels), BuiltinRequest({3, 3})).image), expected);
  // Blur 3 (divisor 16, a shift): the extra 45 weighs 2 on the axes next to it,
  // 1 on the diagonals and 4 at the pixel: 90 + 90 / 16 → 95, 90 + 45 / 16 → 92,
  // 90 + 180 / 16 = 101.25 → 101, so the pixel itself ends at 135 + 101 - 135.
  expected = levels;
  for (int r = 1; r <= 3; ++r)
    for (int x = 1; x <= 3; ++x) expected[r][x] = (r == 2 || x == 2) ? 95 : 92;
  expected[2][2] = 101;
  EXPECT_EQ(LevelsOf(RunFilter(Greys(levels), BuiltinRequest({4, 3})).image), expected);
}

TEST(BuiltinFilters, BlurOfAVerticalStep) {
  // Columns 0 … 2 at 0, 3 … 5 at 160: the last dark column rises to 40, the
  // first bright column falls to 120, every row alike.
  const rxtest::Image image = Greys(std::vector<std::vector<int>>(4, {0, 0, 0, 160, 160, 160}));
  EXPECT_EQ(LevelsOf(RunFilter(image, BuiltinRequest({4, 3})).image),
            std::vector<std::vector<int>>(4, {0, 0, 40, 120, 160, 160}));
}

// ---- New block against in place ------------------------------------------------------------

TEST(ResultBlock, InPlaceFiltersTheSourceAndKeepsItsPadding) {
  rxtest::Image image = rxtest::RandomImage(5, 4, 24, 99);  // stride 16: one padding byte
  MarkPadding(image);
  const Filtered inPlace = RunFilter(image, BuiltinRequest({6, 3}, 0));
  const Filtered fresh = RunFilter(image, BuiltinRequest({6, 3}, 1));
  ASSERT_EQ(inPlace.status, 0u);
  ASSERT_EQ(fresh.status, 0u);
  EXPECT_TRUE(inPlace.sameBlock);
  EXPECT_FALSE(fresh.sameBlock);
  // Same pixels either way; padding kept in place, zero in a new block.
  for (int r = 0; r < image.height; ++r) {
    EXPECT_EQ(std::memcmp(inPlace.image.row(r), fresh.image.row(r), 15), 0);
    EXPECT_EQ(inPlace.image.row(r)[15], 0xA5);
    EXPECT_EQ(fresh.image.row(r)[15], 0);
  }
  EXPECT_NE(std::memcmp(inPlace.image.rows.data(), image.rows.data(), 15), 0)
      << "the source's pixels were filtered";
  // The new block leaves the source untouched and copies its header unchanged.
  const HGLOBAL expectedSource = rxtest::MakeDib(image);
  EXPECT_EQ(fresh.sourceAfter, rxtest::BlockBytes(expectedSource));
  EXPECT_EQ(std::memcmp(fresh.resultBytes.data(), fresh.sourceAfter.data(), 40), 0);
  GlobalFree(expectedSource);
}

// A new block's pixel area is biSizeImage bytes, or height × stride when that is
// 0, and never less than the rows the filter writes. A stated size the source
// block could not have held is a header that lies: the rows size the result then
// (a 5 × 3 image of 88 bytes stating 0xFFFFFFFF once got a 4 GiB block). The
// header is copied unchanged either way.
TEST(ResultBlock, SizeFollowsTheHeader) {
  const rxtest::Image image = rxtest::RandomImage(5, 3, 24, 5);  // stride 16, 48 bytes
  struct Case {
    uint32_t sizeImage;
    size_t extraBytes;  // after the rows, in the source block
    size_t expectedBytes;
  } cases[] = {{48, 0, 88},          {0, 0, 88},          {4, 0, 88},
               {100, 52, 140},       {100, 51, 88},       {49, 0, 88},
               {0xFFFFFFFFu, 0, 88}, {0xFFFFFFFFu, 4096, 88}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "biSizeImage " << c.sizeImage << ", " << c.extraBytes
                                    << " spare bytes");
    HGLOBAL source = rxtest::MakeDib(image, 0, c.extraBytes);
    // Written by hand: MakeDib reads UINT32_MAX as "the rows' size".
    auto* header = static_cast<uint8_t*>(GlobalLock(source));
    std::memcpy(header + 20, &c.sizeImage, 4);
    GlobalUnlock(source);
    UINT status = 99;
    Request r = BuiltinRequest({3, 3});
    HGLOBAL result = CallW(source, r, &status);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(GlobalSize(result), c.expectedBytes);
    EXPECT_EQ(rxtest::HeaderOf(result).biSizeImage, c.sizeImage);
    GlobalFree(result);
    GlobalFree(source);
  }
}

// The pixel rows are taken right after the 40-byte header: an announced colour
// table is filtered as pixels, and the bytes after height × stride stay as they
// were.
TEST(ResultBlock, RowsStartRightAfterTheHeader) {
  rxtest::Image withTable = rxtest::RandomImage(4, 3, 24, 21);  // stride 12
  withTable.clrUsed = 2;
  withTable.colorTable = {1, 2, 3, 0, 200, 150, 100, 0};
  HGLOBAL source = rxtest::MakeDib(withTable);
  const std::vector<uint8_t> before = rxtest::BlockBytes(source);
  // The image the filter sees: 3 rows of 12 bytes from offset 40.
  rxtest::Image seen = rxtest::BlankImage(4, 3, 24);
  std::memcpy(seen.rows.data(), before.data() + 40, seen.rows.size());
  const rxtest::Image expected = filter_ref::Apply(seen, filter_ref::Builtin(5, 3), 0);

  UINT status = 99;
  Request r = BuiltinRequest({5, 3}, 0);
  ASSERT_EQ(CallW(source, r, &status), source);
  const std::vector<uint8_t> after = rxtest::BlockBytes(source);
  EXPECT_EQ(std::vector<uint8_t>(after.begin() + 40, after.begin() + 76), expected.rows);
  EXPECT_EQ(std::vector<uint8_t>(after.begin() + 76, after.end()),
            std::vector<uint8_t>(before.begin() + 76, before.end()));
  GlobalFree(source);
}

}  // namespace
}  // namespace filter_test
