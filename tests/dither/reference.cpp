/*
 * Builds expected 1-, 4- and 8-bit bitmap blocks in memory for three families of dithering. The
 * three Expected functions end in ResultBlock, which lays out header, palette and padded rows and
 * asks a callback for each pixel's index. The diffusion and window paths first unpack source rows
 * into integer channel planes, decide the whole picture into a Values array and pass that to
 * Assemble. The ordered path reads source bytes directly and decides each pixel inside the
 * callback. Row numbers are storage rows throughout, and only the ordered path converts them to
 * picture rows.
 */
#include "reference.h"

#include <algorithm>
#include <cstring>

namespace dithertest {

namespace {

using rxtest::Image;

// ---- Schemes, as drawn: rows 0..3, columns -3..+3 -------------------------------
constexpr int X = kPixel;
// Indexed by the numeric value of Scheme, so the order here must follow the enum. The positive
// weights of a grid add up to its divisor, as in the first: 7 + 3 + 5 + 1 = 16. X is -1, so the
// test for weights above zero skips the pixel itself.
const Grid kGrids[] = {
    {16, 1, true, {{0, 0, 0, X, 7, 0, 0}, {0, 0, 3, 5, 1, 0, 0}}},
    {48, 2, true, {{0, 0, 0, X, 7, 5, 0}, {0, 3, 5, 7, 5, 3, 0}, {0, 1, 3, 5, 3, 1, 0}}},
    {42, 2, true, {{0, 0, 0, X, 8, 4, 0}, {0, 2, 4, 8, 4, 2, 0}, {0, 1, 2, 4, 2, 1, 0}}},
    {32, 1, true, {{0, 0, 0, X, 8, 4, 0}, {0, 2, 4, 8, 4, 2, 0}}},
    {4, 1, false, {{0, 0, 0, X, 2, 0, 0}, {0, 0, 1, 1, 0, 0, 0}}},
    {200, 3, true,
     {{0, 0, 0, X, 0, 32, 0}, {12, 0, 26, 0, 30, 0, 16}, {0, 12, 0, 26, 0, 12, 0},
      {5, 0, 12, 0, 12, 0, 5}}},
};

// ---- Ordered-dither matrices, row by row ------------------------------------------
struct Matrix {
  int n;
  // The first subscript comes from the picture column and the second from the picture row, so a
  // line written below runs down the picture.
  std::vector<std::vector<int>> m;
};
// Indexed by the type argument, 0 to 6. The largest entry sets the scale of the comparison, so
// changing it shifts the result of the whole matrix.
const Matrix kMatrices[] = {
    {6, {
        {35, 30, 18, 22, 31, 36},
        {29, 15, 10, 17, 21, 32},
        {14, 9, 5, 6, 16, 20},
        {13, 4, 1, 2, 11, 19},
        {28, 8, 3, 7, 24, 25},
        {34, 27, 12, 23, 26, 33},
    }},
    {6, {
        {36, 34, 32, 31, 33, 35},
        {24, 22, 20, 19, 21, 23},
        {12, 10, 8, 7, 9, 11},
        {6, 4, 2, 1, 3, 5},
        {18, 16, 14, 13, 15, 17},
        {30, 28, 26, 25, 27, 29},
    }},
    {5, {
        {21, 22, 23, 24, 25},
        {20, 7, 8, 9, 10},
        {19, 6, 1, 2, 11},
        {18, 5, 4, 3, 12},
        {17, 16, 15, 14, 13},
    }},
    {5, {
        {167, 200, 230, 216, 181},
        {94, 72, 193, 242, 232},
        {36, 52, 222, 167, 200},
        {181, 126, 210, 94, 72},
        {232, 153, 111, 36, 51},
    }},
    {8, {
        {0, 32, 8, 40, 2, 34, 10, 42},
        {48, 16, 56, 24, 50, 18, 58, 26},
        {12, 44, 4, 36, 14, 46, 6, 38},
        {60, 28, 52, 20, 62, 30, 54, 22},
        {3, 35, 11, 43, 1, 33, 9, 41},
        {51, 19, 59, 27, 49, 17, 57, 25},
        {15, 47, 7, 39, 13, 45, 5, 37},
        {63, 31, 55, 23, 61, 29, 53, 21},
    }},
    {8, {
        {2, 60, 16, 56, 3, 57, 13, 53},
        {34, 18, 48, 32, 35, 19, 45, 29},
        {10, 50, 6, 64, 11, 51, 7, 61},
        {42, 26, 38, 22, 43, 27, 39, 23},
        {4, 58, 14, 54, 1, 59, 15, 55},
        {36, 20, 46, 30, 33, 17, 47, 31},
        {12, 52, 8, 62, 9, 49, 5, 63},
        {44, 28, 40, 24, 41, 25, 37, 21},
    }},
    {16, {
        {2, 236, 60, 220, 16, 232, 56, 216, 3, 233, 57, 217, 13, 229, 53, 213},
        {130, 66, 188, 124, 144, 80, 184, 120, 131, 67, 185, 121, 141, 77, 181, 117},
        {34, 194, 18, 252, 48, 208, 32, 248, 35, 195, 19, 249, 45, 205, 29, 245},
        {162, 98, 146, 82, 176, 112, 160, 96, 163, 99, 147, 83, 173, 109, 157, 93},
        {10, 226, 50, 210, 6, 240, 64, 224, 11, 227, 51, 211, 7, 237, 61, 221},
        {138, 74, 178, 114, 134, 70, 192, 128, 139, 75, 179, 115, 135, 71, 189, 125},
        {42, 202, 26, 242, 38, 198, 22, 255, 43, 203, 27, 243, 39, 199, 23, 253},
        {170, 106, 154, 90, 166, 102, 150, 86, 171, 107, 155, 91, 167, 103, 151, 87},
        {4, 234, 58, 218, 14, 230, 54, 214, 1, 235, 59, 219, 15, 231, 55, 215},
        {132, 68, 186, 122, 142, 78, 182, 118, 129, 65, 187, 123, 143, 79, 183, 119},
        {36, 196, 20, 250, 46, 206, 30, 246, 33, 193, 17, 251, 47, 207, 31, 247},
        {164, 100, 148, 84, 174, 110, 158, 94, 161, 97, 145, 81, 175, 111, 159, 95},
        {12, 228, 52, 212, 8, 238, 62, 222, 9, 225, 49, 209, 5, 239, 63, 223},
        {140, 76, 180, 116, 136, 72, 190, 126, 137, 73, 177, 113, 133, 69, 191, 127},
        {44, 204, 28, 244, 40, 200, 24, 254, 41, 201, 25, 241, 37, 197, 21, 255},
        {172, 108, 156, 92, 168, 104, 152, 88, 169, 105, 153, 89, 165, 101, 149, 85},
    }},
};

// ---- Result blocks ---------------------------------------------------------------
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  // Writes the lowest byte first whatever the host's byte order.
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}
void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}

// The 16 entries of the 4-bit palette: blue, green, red, reserved.
const uint8_t kPalette16[16][4] = {
    {0, 0, 0, 0},       {0, 0, 0, 255},       {255, 0, 0, 0},     {255, 0, 0, 255},
    {0, 255, 0, 0},     {0, 255, 0, 255},     {255, 255, 0, 0},   {255, 255, 0, 255},
    {0, 0, 255, 0},     {0, 0, 255, 255},     {255, 0, 255, 0},   {255, 0, 255, 255},
    {0, 255, 255, 0},   {0, 255, 255, 255},   {255, 255, 255, 0}, {255, 255, 255, 255},
};

// pixel(x, r) gives the value of pixel x of storage row r (0/1, 0..15 or 0..255).
template <typename Pixel>
std::vector<uint8_t> ResultBlock(const Image& src, int bits, Pixel pixel) {
  const int w = src.width, h = src.height;
  // Rows are padded to whole 32-bit words: 37 pixels at 4 bits are 148 bits, which take 5 words or
  // 20 bytes.
  const size_t stride = ((size_t(w) * size_t(bits) + 31) / 32) * 4;
  const size_t entries = size_t(1) << bits;
  // The zero fill matters twice: pixels are ORed into their bytes, and padding is never written
  // afterwards.
  std::vector<uint8_t> b(40 + 4 * entries + stride * size_t(h), 0);
  Put32(b, 0, 40);
  Put32(b, 4, uint32_t(w));
  Put32(b, 8, uint32_t(h));
  Put16(b, 12, 1);
  Put16(b, 14, uint16_t(bits));
  Put32(b, 16, 0);
  Put32(b, 20, uint32_t(stride * size_t(h)));
  Put32(b, 24, uint32_t(src.xPelsPerMeter));
  Put32(b, 28, uint32_t(src.yPelsPerMeter));
  Put32(b, 32, uint32_t(entries));
  Put32(b, 36, 0);
  for (size_t i = 0; i < entries; ++i) {
    uint8_t* q = &b[40 + 4 * i];
    if (bits == 1) {
      q[0] = q[1] = q[2] = i ? 255 : 0;
    } else if (bits == 4) {
      std::memcpy(q, kPalette16[i], 4);
    } else {
      // The index holds red in its top three bits, green in the next three and blue in the low
      // two. Blue reaches 3 * 85 = 255, while red and green stop at 7 * 36 = 252.
      q[0] = uint8_t(85 * (i & 3));
      q[1] = uint8_t(36 * ((i >> 2) & 7));
      q[2] = uint8_t(36 * (i >> 5));
    }
  }
  uint8_t* rows = &b[40 + 4 * entries];
  for (int r = 0; r < h; ++r) {
    uint8_t* row = rows + size_t(r) * stride;
    for (int x = 0; x < w; ++x) {
      const unsigned v = unsigned(pixel(x, r));
      const size_t bit = size_t(x) * size_t(bits);  // first bit of the pixel, MSB first
      // At 1 bit, pixel 10 lands in byte 1 with a shift of 5; at 4 bits, an even pixel is shifted
      // by 4 and an odd one by 0. A value wider than the depth would spill into its neighbour.
      row[bit / 8] = uint8_t(row[bit / 8] | (v << (8 - bits - int(bit % 8))));
    }
  }
  return b;
}

// ---- Unpacking a source row ------------------------------------------------------
struct Planes {
  std::vector<int> c[3];  // red, green, blue; red holds grey for 1-bit targets
};

// Counts the entries of a padded row, not just its visible pixels: width 33 gives 40 at 4 bits and
// 36 otherwise. The window kernel reads one column past the picture, so these extra entries can
// affect the output.
long long PlaneEntries(const Image& src) {
  const long long w = src.width;
  return src.bits == 4 ? ((4 * w + 31) / 32) * 8 : ((8 * w + 31) / 32) * 4;
}

// Indexed sources are converted across the padding too, so padding bytes also need valid colour
// table entries. For 24-bit sources the entries past the width stay zero.
Planes Unpack(const Image& src, int r, int bits) {
  const long long W = PlaneEntries(src);
  Planes p;
  for (auto& c : p.c) c.assign(size_t(W), 0);
  const uint8_t* row = src.row(r);
  auto lookup = [&](long long at, unsigned index) {
    p.c[0][size_t(at)] = src.colorTable[4 * index + 2];
    p.c[1][size_t(at)] = src.colorTable[4 * index + 1];
    p.c[2][size_t(at)] = src.colorTable[4 * index + 0];
  };
  if (src.bits == 24) {
    for (int x = 0; x < src.width; ++x) {
      p.c[2][size_t(x)] = row[3 * x];
      p.c[1][size_t(x)] = row[3 * x + 1];
      p.c[0][size_t(x)] = row[3 * x + 2];
    }
  } else if (src.bits == 8) {
    for (long long x = 0; x < W; ++x) lookup(x, row[x]);
  } else {
    for (long long j = 0; j < W / 2; ++j) {
      lookup(2 * j, row[j] >> 4);
      lookup(2 * j + 1, row[j] & 15);
    }
  }
  // The grey replaces red in place, and the division truncates: pure red gives 30 * 255 / 100 =
  // 76, while white stays 255.
  if (bits == 1)
    for (size_t x = 0; x < size_t(W); ++x)
      p.c[0][x] = int((30u * unsigned(p.c[0][x]) + 59u * unsigned(p.c[1][x]) +
                       11u * unsigned(p.c[2][x])) / 100u);
  return p;
}

// value[c][r][x]: the output of channel c (one 3-3-2 byte in c = 0 for 8 bits).
using Values = std::vector<std::vector<std::vector<int>>>;

std::vector<uint8_t> Assemble(const Image& src, int bits, const Values& v) {
  return ResultBlock(src, bits, [&](int x, int r) {
    // The lowest index bit is never set, so only even palette entries occur: red and blue on give
    // 8 + 2 = 10, which is magenta.
    if (bits == 4) return 8 * v[0][size_t(r)][size_t(x)] + 4 * v[1][size_t(r)][size_t(x)] +
                          2 * v[2][size_t(r)][size_t(x)];
    return v[0][size_t(r)][size_t(x)];
  });
}

}  // namespace

std::string SchemeName(Scheme scheme) {
  switch (scheme) {
    case Scheme::kFloydSteinberg: return "FloydSteinberg";
    case Scheme::kJarvisJudiceNinke: return "JarvisJudiceNinke";
    case Scheme::kStucki: return "Stucki";
    case Scheme::kBurkes: return "Burkes";
    case Scheme::kSierra: return "Sierra";
    case Scheme::kStevensonArce: return "StevensonArce";
  }
  return "?";
}

const Grid& GridOf(Scheme scheme) { return kGrids[int(scheme)]; }

// Keeps K + 1 error rows per channel, where row 0 is the row being decided and row i collects
// shares for i rows further on. Each source row is added to row 0, quantised from left to right,
// and then the rows move up by one.
std::vector<uint8_t> ExpectedDiffusion(const Image& src, int bits, Scheme scheme,
                                       bool accumulate) {
  const Grid& g = GridOf(scheme);
  const int K = g.rowsBelow, w = src.width, h = src.height;
  // Shares reach three columns to either side, and the clearing below touches column 5 even in a
  // one-pixel-wide picture; the margin keeps both inside the vectors.
  const int margin = 8;
  const int channels = bits == 1 ? 1 : 3;
  // Ends as the rightmost weighted column of the last grid row: 1 for the divisor 16 grid, 0 for
  // divisor 4 and 3 for divisor 200.
  int farthestColumn = -4;  // the share accumulate mode stores
  for (int col = -3; col <= 3; ++col)
    if (g.weights[K][col + 3] > 0) farthestColumn = col;

  // err[c][i][x + margin]: row Ei of channel c.
  std::vector<std::vector<std::vector<int16_t>>> err(
      size_t(channels), std::vector<std::vector<int16_t>>(size_t(K + 1),
                                                         std::vector<int16_t>(size_t(w + 2 * margin))));
  auto at = [&](int c, int i, int x) -> int16_t& {
    return err[size_t(c)][size_t(i)][size_t(x + margin)];
  };
  auto spread = [&](int c, int x, int e) {
    // A zero error writes nothing at all, so cells it would have stored into keep their old
    // contents.
    if (e == 0) return;
    for (int i = 0; i <= K; ++i)
      for (int col = -3; col <= 3; ++col) {
        const int weight = g.weights[i][col + 3];
        if (weight <= 0) continue;
        // Division truncates toward zero, so part of the error is dropped: 100 over the divisor 16
        // grid gives 43, 18, 31 and 6, which is 98.
        const int share = weight * e / g.divisor;
        // Row K still holds old shares after the rows move up, so something must overwrite them.
        // With accumulate, the farthest column is the first to reach a cell and stores, and later
        // pixels add to it. Without it, each share to row K replaces the one before.
        const bool stored = accumulate ? (i == K && col == farthestColumn) : i == K;
        int16_t& cell = at(c, i, x + col);
        cell = stored ? int16_t(share) : int16_t(cell + share);
      }
  };

  Values out(3, std::vector<std::vector<int>>(size_t(h), std::vector<int>(size_t(w))));
  for (int r = 0; r < h; ++r) {
    const Planes p = Unpack(src, r, bits);
    for (int c = 0; c < channels; ++c)
      for (int x = 0; x < w; ++x) at(c, 0, x) = int16_t(at(c, 0, x) + p.c[c][size_t(x)]);
    // Runs before any pixel of this row spreads, so it discards shares that earlier rows left in
    // columns 0 to 5 of the rows below, while row 0 is untouched.
    if (g.clearsLeadingColumns)
      for (int c = 0; c < channels; ++c)
        for (int i = 1; i <= K; ++i)
          for (int x = 0; x <= 5; ++x) at(c, i, x) = 0;
    if (bits == 8) {
      for (int x = 0; x < w; ++x) {
        int level[3];
        for (int c = 0; c < 3; ++c) {
          const int step = c == 2 ? 64 : 32, top = c == 2 ? 3 : 7;
          const int v = at(c, 0, x);
          // The clamp leaves out-of-range values in the error: 100 in red gives level 3 and error
          // 4, 300 gives level 7 and error 76, and -20 gives level 0 and error -20.
          level[c] = std::clamp(v / step, 0, top);
          spread(c, x, int16_t(v - step * level[c]));
        }
        out[0][size_t(r)][size_t(x)] = level[0] * 32 + level[1] * 4 + level[2];
      }
    } else {
      for (int c = 0; c < channels; ++c)
        for (int x = 0; x < w; ++x) {
          const int v = at(c, 0, x);
          // Exactly 128 stays off and passes on 128; 129 turns on and passes on -126.
          const bool on = v > 128;
          out[size_t(c)][size_t(r)][size_t(x)] = on;
          spread(c, x, on ? v - 255 : v);
        }
    }
    // Copies upward in ascending order, so each row is read before it is overwritten. Row K is not
    // cleared here.
    for (int c = 0; c < channels; ++c)
      for (int i = 0; i < K; ++i) err[size_t(c)][size_t(i)] = err[size_t(c)][size_t(i + 1)];
  }
  return Assemble(src, bits, out);
}

// Pools the four cells and the spill, then hands the sum back as full 255s in order of size. For
// cells 200, 100, 50, 120 and no spill the sum is 470, so the first cell gets 255, the fourth 215
// and the others 0.
bool ReferenceWindowStep(int cells[4], int& spill, bool halved) {
  const int P = cells[0] + cells[1] + cells[2] + cells[3] + spill;
  const int n = P / 255, R = P % 255;
  // The opposite tie rules keep top and bottom apart even when all cells are equal, giving cells 0
  // and 3, so exactly two cells remain for the middle ranks.
  const int* top = std::max_element(cells, cells + 4);  // first of the largest
  int bottom = 3;                                        // last of the smallest
  while (bottom > 0 && cells[bottom] != *std::min_element(cells, cells + 4)) --bottom;
  int order[4];
  order[0] = int(top - cells);
  order[3] = bottom;
  std::vector<int> rest;
  for (int i = 0; i < 4; ++i)
    if (i != order[0] && i != order[3]) rest.push_back(i);
  // On a tie the later cell ranks higher.
  if (cells[rest[0]] > cells[rest[1]]) {
    order[1] = rest[0];
    order[2] = rest[1];
  } else {
    order[1] = rest[1];
    order[2] = rest[0];
  }
  int next[4];
  for (int rank = 0; rank < 4; ++rank) {
    int v = 0;
    if (rank < n) v = 255;
    else if (rank == n) v = R;
    next[order[rank]] = v;
  }
  std::copy(next, next + 4, cells);
  const bool on = cells[0] == 255;
  // An unlit pixel passes its remainder to the next step in the row, whole or halved: 101 becomes
  // 50.
  spill = on ? 0 : (halved ? cells[0] / 2 : cells[0]);
  return on;
}

// T and B hold the current and the next row, and each kernel run changes both, so B's altered
// contents become the next T.
std::vector<uint8_t> ExpectedWindow(const Image& src, int bits, bool halved) {
  const int w = src.width, h = src.height;
  const int channels = bits == 1 ? 1 : 3;
  const size_t W = size_t(PlaneEntries(src));
  std::vector<std::vector<int>> T(size_t(channels), std::vector<int>(W + 1)),
      B(size_t(channels), std::vector<int>(W + 1));
  Values out(3, std::vector<std::vector<int>>(size_t(h), std::vector<int>(size_t(w))));

  // Cells run top-left, top-right, bottom-left, bottom-right. The spill starts at zero for each
  // row and channel.
  auto kernel = [&](int c, int r) {
    std::vector<int>& t = T[size_t(c)];
    std::vector<int>& b = B[size_t(c)];
    int spill = 0;
    for (int x = 0; x < w; ++x) {
      int cells[4] = {t[size_t(x)], t[size_t(x) + 1], b[size_t(x)], b[size_t(x) + 1]};
      out[size_t(c)][size_t(r)][size_t(x)] = ReferenceWindowStep(cells, spill, halved);
      t[size_t(x)] = cells[0];
      t[size_t(x) + 1] = cells[1];
      b[size_t(x)] = cells[2];
      b[size_t(x) + 1] = cells[3];
    }
  };
  auto load = [&](std::vector<int>& row, const std::vector<int>& plane) {
    // When the width equals W, the kernel also touches entry W, which is neither loaded nor copied
    // between rows and so carries its value from row to row.
    std::copy(plane.begin(), plane.end(), row.begin());  // columns 0 .. W-1 only
  };

  // A preliminary pass runs the kernel with row 0 in both buffers, to give T its starting values.
  // Its output for row 0 is overwritten by the main loop.
  Planes p = Unpack(src, 0, bits);
  for (int c = 0; c < channels; ++c) {
    load(T[size_t(c)], p.c[c]);
    load(B[size_t(c)], p.c[c]);
    kernel(c, 0);
    std::copy(B[size_t(c)].begin(), B[size_t(c)].begin() + long(W), T[size_t(c)].begin());
  }
  if (h > 1) p = Unpack(src, 1, bits);
  for (int r = 0; r < h; ++r) {
    // Here p holds row r + 1. The last row has no successor, so B keeps what the previous kernel
    // run left in it.
    if (r < h - 1)
      for (int c = 0; c < channels; ++c) load(B[size_t(c)], p.c[c]);
    for (int c = 0; c < channels; ++c) kernel(c, r);
    for (int c = 0; c < channels; ++c)
      std::copy(B[size_t(c)].begin(), B[size_t(c)].begin() + long(W), T[size_t(c)].begin());
    if (r + 2 < h) p = Unpack(src, r + 2, bits);
  }
  return Assemble(src, bits, out);
}

// Scales source bytes so that the picture's largest, V, maps to the matrix's largest, T. The bytes
// are used as they are, without the colour table.
std::vector<uint8_t> ExpectedOrdered(const Image& src, int type) {
  const Matrix& M = kMatrices[type];
  int T = 0;
  for (const auto& row : M.m)
    for (int v : row) T = std::max(T, v);
  int V = 0;
  for (int r = 0; r < src.height; ++r)
    for (int x = 0; x < src.width; ++x) V = std::max(V, int(src.row(r)[x]));
  return ResultBlock(src, 1, [&](int x, int r) {
    const int y = src.height - 1 - r;  // counted from the top of the picture
    // The volatile stores force each intermediate to be rounded to float, so extra precision
    // cannot tip a comparison. In an all-zero picture V is 0, the quotient is NaN and every pixel
    // comes out 0.
    volatile float product = float(src.row(r)[x]) * float(T);
    volatile float s = product / float(V);
    // Equality turns the pixel on: byte 100 with V = 200 and T = 36 scales to 18, which meets an
    // entry of 18 but not one of 22.
    return s >= float(M.m[size_t(x % M.n)][size_t(y % M.n)]) ? 1 : 0;
  });
}

rxtest::Image GreyIndexImage(const rxtest::Image& photo, uint16_t bits) {
  Image out = rxtest::BlankImage(photo.width, photo.height, bits);
  for (int r = 0; r < photo.height; ++r)
    for (int x = 0; x < photo.width; ++x) {
      const uint8_t* px = photo.row(r) + 3 * x;
      // Green counts twice, so the weights add up to 4 and the result stays within 0 to 255.
      const int grey = (px[0] + 2 * px[1] + px[2]) / 4;
      if (bits == 8) {
        out.row(r)[x] = uint8_t(grey);
      } else {
        uint8_t& byte = out.row(r)[x / 2];
        // The even pixel takes the high nibble, so grey 200 is stored there as 12. ORing relies on
        // the row starting at zero.
        byte = uint8_t(byte | ((grey >> 4) << (x % 2 ? 0 : 4)));
      }
    }
  return out;
}

}  // namespace dithertest
