// `sheet`: a contact sheet that puts the source and several results side by side,
// each tile labelled in the picture itself.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

#include "commands/common.h"
#include "commands/registry.h"
#include "commands/sheet_font.h"
#include "image_io/promote.h"

namespace rastello {

// Builds one labelled picture out of several processed copies of an input image. RunSheet reads
// the image as 24-bit, shrinks it to the tile width if it is wider, and lets one of four builders
// run library operations on a memory-block copy of it. Each result is checked for failure, turned
// into a Dib and stored in a Tile. Some builders return finished rows, others a flat list that
// InRows cuts up. Compose paints the rows on a white canvas, and the same rows supply the printed
// list. A failed operation throws before anything is saved.
HGLOBAL RunDitherMethod(const std::string& method, HGLOBAL source, int bits, int matrix);
std::vector<std::string> DitherMethodNames();
Dib GreyscaleFor(const Dib& dib);

namespace {

constexpr int32_t kTileWidth = 480;  // results are shown 1:1, at most this wide
constexpr int32_t kGap = 8;
constexpr int32_t kLabelScale = 2;
// 7 * 2 + 8 = 22 pixel rows: 14 for the text, which Compose starts 4 below the tile, and 4 left
// beneath it.
constexpr int32_t kLabelHeight = kGlyphHeight * kLabelScale + 8;  // the strip under a tile

// The image keeps the depth the operation returned; PixelBgr converts it pixel by pixel while the
// sheet is painted.
struct Tile {
  std::string label;
  Dib image;
};
// A row of the sheet; an empty cell is left white.
using Row = std::vector<std::optional<Tile>>;

// The colour of pixel (x, y) of any uncompressed DIB, y counted from the top.
void PixelBgr(const Dib& dib, int32_t x, int32_t y, uint8_t* bgr) {
  // Row 0 of a Dib is the bottom one, so a y counted from the top has to be flipped.
  const uint8_t* row = dib.row(dib.height() - 1 - y);
  uint16_t bits = dib.bitCount();
  if (bits >= 24) {
    // 24-bit and 32-bit pixels both begin with blue, green, red; a fourth byte is ignored.
    std::memcpy(bgr, row + size_t(x) * (bits / 8), 3);
    return;
  }
  // From here the pixel is a palette index, so the depth must divide 8.
  uint32_t perByte = 8u / bits;
  // The leftmost pixel sits in the highest bits. At 4 bits, x = 3 is the second pixel of byte 1:
  // shift 8 - 4 - 1 * 4 = 0, the low half.
  uint32_t shift = 8u - bits - (uint32_t(x) % perByte) * bits;
  uint32_t index = (row[size_t(x) / perByte] >> shift) & ((1u << bits) - 1);
  // An index past the table would read other memory as a colour, so it falls back to entry 0.
  if (index >= dib.colorTableEntries()) index = 0;
  std::memcpy(bgr, dib.colorTable() + 4 * index, 3);
}

}  // namespace

// The 24-bit picture reduced to width x height by averaging the source pixels each
// target pixel covers (with their covered fractions), so that fine detail becomes
// the grey levels a dither then renders, rather than being dropped.
Dib AreaAverage(const Dib& source, int32_t width, int32_t height) {
  // Rows are read and written as 3 bytes per pixel, so the caller must pass a 24-bit source;
  // RunSheet checks this first.
  const int32_t sw = source.width(), sh = source.height();
  Dib out = MakeDib(width, height, 24, 0);
  // Weights in units of 1 / (width * height) of a source pixel: target column x
  // covers source columns [x * sw, (x + 1) * sw) in units of 1 / width.
  std::vector<uint64_t> sums(size_t(width) * 3);
  for (int32_t ty = 0; ty < height; ++ty) {
    std::fill(sums.begin(), sums.end(), 0);
    // With 3 source rows and 2 target rows, target row 0 covers [0, 3). Source row 0 spans [0, 2)
    // and row 1 spans [2, 4), so their weights are 2 and 1.
    int64_t y0 = int64_t(ty) * sh, y1 = int64_t(ty + 1) * sh;  // in units of 1 / height
    for (int64_t sy = y0 / height; sy * height < y1; ++sy) {
      // The overlap of the two spans: the nearer end minus the farther start.
      int64_t wy = std::min(y1, (sy + 1) * height) - std::max(y0, sy * height);
      const uint8_t* row = source.row(int32_t(sh - 1 - sy));
      for (int32_t tx = 0; tx < width; ++tx) {
        int64_t x0 = int64_t(tx) * sw, x1 = int64_t(tx + 1) * sw;
        for (int64_t sx = x0 / width; sx * width < x1; ++sx) {
          int64_t wx = std::min(x1, (sx + 1) * width) - std::max(x0, sx * width);
          uint64_t w = uint64_t(wx * wy);
          const uint8_t* p = row + size_t(sx) * 3;
          for (int c = 0; c < 3; ++c) sums[size_t(tx) * 3 + size_t(c)] += w * p[c];
        }
      }
    }
    // The weights of one target pixel add up to sw across times sh down, whatever its position.
    // Adding half of that total rounds to nearest, and a plain white area stays exactly 255.
    const uint64_t total = uint64_t(sw) * uint64_t(sh);
    uint8_t* dst = out.row(height - 1 - ty);
    for (size_t i = 0; i < sums.size(); ++i) dst[i] = uint8_t((sums[i] + total / 2) / total);
  }
  return out;
}

namespace {

// Rows may differ in length; the longest one sets the width of the sheet and the shorter ones end
// in white.
Dib Compose(const std::vector<Row>& rows, int32_t tileW, int32_t tileH) {
  size_t columns = 0;
  for (const auto& r : rows) columns = std::max(columns, r.size());
  const int32_t cellH = tileH + kLabelHeight;
  // One gap before each column and one after the last: four 480-wide tiles need 4 * 480 + 5 * 8 =
  // 1960 pixels.
  int32_t width = int32_t(columns) * tileW + int32_t(columns + 1) * kGap;
  int32_t height = int32_t(rows.size()) * cellH + int32_t(rows.size() + 1) * kGap;
  Dib sheet = MakeDib(width, height, 24, 0);
  for (int32_t y = 0; y < height; ++y) std::memset(sheet.row(y), 0xFF, size_t(width) * 3);
  for (size_t r = 0; r < rows.size(); ++r) {
    for (size_t c = 0; c < rows[r].size(); ++c) {
      if (!rows[r][c]) continue;
      const Tile& tile = *rows[r][c];
      int32_t left = kGap + int32_t(c) * (tileW + kGap);
      int32_t top = kGap + int32_t(r) * (cellH + kGap);
      // Bounded by both sizes: a larger result is cropped to the cell, a smaller one leaves white
      // around it.
      for (int32_t ty = 0; ty < tileH && ty < tile.image.height(); ++ty) {
        uint8_t* out = sheet.row(height - 1 - (top + ty));
        for (int32_t tx = 0; tx < tileW && tx < tile.image.width(); ++tx)
          PixelBgr(tile.image, tx, ty, out + size_t(left + tx) * 3);
      }
      // The label, shortened to the tile's width if it must be.
      std::string label = tile.label;
      while (!label.empty() && TextWidth(label, kLabelScale) > tileW) label.pop_back();
      DrawLabelText(sheet, left, top + tileH + 4, label, kLabelScale);
    }
  }
  return sheet;
}

// Turns an operation's returned handle into a Dib. A null handle means failure and throws with
// `what` in the message, before a Block is made from it.
Dib Take(HGLOBAL result, const std::string& what) {
  if (!result) throw OperationError("sheet: " + what + " failed");
  Block owned(result);
  return FromBlock(owned.get());
}

// Rows of `columns` tiles, in order.
std::vector<Row> InRows(std::vector<Tile> tiles, size_t columns) {
  std::vector<Row> rows;
  for (size_t i = 0; i < tiles.size(); ++i) {
    // A new row must exist before back() is used. Ten tiles in rows of 4 give 4, 4 and 2;
    // `columns` must not be zero.
    if (i % columns == 0) rows.emplace_back();
    rows.back().push_back(std::move(tiles[i]));
  }
  return rows;
}

std::vector<Tile> DitherTiles(const Dib& source) {
  std::vector<Tile> tiles{{"source", source}};
  Block block(ToBlock(source));
  Block grey(ToBlock(GreyscaleFor(source)));
  for (const auto& method : DitherMethodNames()) {
    // The ordered method is given the greyscale copy, every other one the colour source. All of
    // them receive the matrix argument 4, but only the ordered label mentions it.
    HGLOBAL in = method == "ordered" ? grey.get() : block.get();
    std::string label = method + ", 1 bit" + (method == "ordered" ? ", matrix 4" : "");
    tiles.push_back({label, Take(RunDitherMethod(method, in, 1, 4), method)});
  }
  tiles.push_back({"fs, 4 bits", Take(RunDitherMethod("fs", block.get(), 4, 0), "fs 4")});
  tiles.push_back({"fs, 8 bits", Take(RunDitherMethod("fs", block.get(), 8, 0), "fs 8")});
  return tiles;
}

// The source once, then one row per colour model with its channels in the model's
// own order (C, M, Y, K for cmyk).
std::vector<Row> ModelRows(const Dib& source) {
  // The first row holds the source alone, so the channel rows all start at the left edge beneath
  // it.
  std::vector<Row> rows{Row{Tile{"source", source}}};
  Block block(ToBlock(source));
  for (const auto& space : ColorSpaces()) {
    HGLOBAL channels[4] = {};
    int n = SplitColorChannels(block.get(), channels, static_cast<BYTE>(space.id));
    if (n == 0) throw OperationError("sheet: split into " + std::string(space.name) + " failed");
    // All returned handles go into Blocks before any is converted, including those that get no
    // tile.
    std::vector<Block> owned;
    for (int i = 0; i < n; ++i) owned.emplace_back(channels[i]);
    Row row;
    // The label follows the model's own order, while LibraryChannel gives the place of that
    // channel among the returned handles, as the two orders can differ.
    for (size_t i = 0; i < space.channels.size() && i < size_t(n); ++i)
      row.push_back(Tile{std::string(space.name) + " " + std::string(space.channels[i]),
                         FromBlock(owned[LibraryChannel(space, i)].get())});
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<Tile> FilterTiles(const Dib& source) {
  std::vector<Tile> tiles{{"source", source}};
  struct F {
    const char* label;
    WORD kind, size;
  };
  // The label is plain text, not derived from the kind and size beside it, so the three must be
  // changed together.
  const F filters[] = {{"average 3", 3, 3},      {"average 7", 3, 7},     {"blur 3", 4, 3},
                       {"blur 5", 4, 5},         {"sharpen 3", 5, 3},     {"sharpen 5", 5, 5},
                       {"sharpen-more 3", 6, 3}, {"sharpen-more 5", 6, 5}};
  Block block(ToBlock(source));
  // Each filter starts from the source block, not from the previous result, so the tiles can be
  // compared with one another.
  for (const auto& f : filters) {
    UINT status = 0;
    tiles.push_back({f.label, Take(ColorConvolutionW(block.get(), 1, 1, f.kind, f.size, nullptr,
                                                     nullptr, &status, 0, nullptr),
                                   f.label)});
  }
  return tiles;
}

// Each adjustment is applied alone to the source, with the other parameters of the call left at 0.
std::vector<Tile> AdjustTiles(const Dib& source) {
  std::vector<Tile> tiles{{"source", source}};
  Block b(ToBlock(source));
  tiles.push_back(
      {"brightness +40", Take(ColorBrightnessContrast(b.get(), 40, 0, 0), "brightness")});
  tiles.push_back({"contrast +50", Take(ColorBrightnessContrast(b.get(), 0, 50, 0), "contrast")});
  tiles.push_back(
      {"hue +120", Take(ColorHueSaturation(b.get(), 120, 0, 0, 0, 0, 0, nullptr), "hue")});
  tiles.push_back({"saturation +80",
                   Take(ColorHueSaturation(b.get(), 0, 80, 0, 0, 0, 0, nullptr), "saturation")});
  tiles.push_back(
      {"cmyk cyan -100", Take(ColorCMYKLevels(b.get(), -100, 0, 0, 0, 0, nullptr), "cmyk")});
  // All three channels get the same value, in hundredths: 110 for the label's 1.1.
  tiles.push_back(
      {"gamma 1.1", Take(GammaCorrection(b.get(), 110, 110, 110, 0, nullptr), "gamma")});
  tiles.push_back({"desaturate", Take(Desaturate(b.get(), 0, nullptr), "desaturate")});
  return tiles;
}

int RunSheet(const std::vector<std::string>& args, const Context& context) {
  Options options(args, {"method"}, {});
  options.ExpectPositional(2, 2, "IN OUT");
  CheckInOut(options.positional()[0], options.positional()[1], context);
  // The position in this list is the number tested further down, so a reordered or inserted name
  // needs the tests changed too.
  const std::vector<std::string> kinds = {"dither", "models", "filters", "adjust"};
  size_t kind = options.Choice("method", kinds, 0);
  // Leaves once the options and paths have been checked, before any image is read.
  if (OnlyCheckingOptions(context)) return 0;
  Dib source = PromoteFor(ReadImageFile(options.positional()[0]), Need::k24, options.positional()[0]);
  if (source.bitCount() != 24)
    throw UsageError("sheet needs a 24-bit input (an RGB PNG or a 24-bit BMP)");
  // A large input is reduced to the tile size first, so that every result is shown
  // 1:1 and a dither's pattern stays visible.
  int32_t tileW = std::min(kTileWidth, source.width());
  // 1920 x 1080 becomes 480 x 270. A very flat picture such as 4800 x 5 would come to 0 rows, so
  // at least 1 is kept.
  int32_t tileH = std::max<int32_t>(1, int32_t(int64_t(source.height()) * tileW / source.width()));
  // An input no wider than a tile keeps its size, since the tile then has exactly its width and
  // height.
  if (tileW != source.width()) source = AreaAverage(source, tileW, tileH);
  std::vector<Row> rows;
  if (kind == 0) rows = InRows(DitherTiles(source), 4);
  if (kind == 1) rows = ModelRows(source);
  if (kind == 2) rows = InRows(FilterTiles(source), 3);
  if (kind == 3) rows = InRows(AdjustTiles(source), 4);
  SaveDib(options.positional()[1], Compose(rows, tileW, tileH), context);
  if (!context.quiet) {
    std::printf("tiles, left to right and top to bottom (each labelled in the sheet):");
    for (const auto& row : rows) {
      std::printf("\n ");
      bool first = true;
      for (const auto& cell : row) {
        if (!cell) continue;
        // The separator depends on `first` rather than on the column, because empty cells are
        // skipped.
        std::printf("%s %s", first ? "" : ";", cell->label.c_str());
        first = false;
      }
    }
    std::printf("\n");
  }
  return 0;
}

}  // namespace

// The help text repeats the 480 of kTileWidth and the method names accepted by RunSheet; keep them
// in step.
const Command kSheetCommand = {
    "sheet", "sheet IN OUT [--method dither|models|filters|adjust]",
    "Writes a contact sheet: the source and several results side by side, each tile\n"
    "labelled with its method and parameters. An input wider than 480 pixels is first\n"
    "reduced to 480 wide by area averaging, so that every result is shown 1:1.\n"
    "  --method dither   (default) every dither method at 1 bit, and Floyd-Steinberg\n"
    "                    at 4 and 8 bits\n"
    "  --method models   the source, then one row per colour model with its channel\n"
    "                    images in the model's order (C, M, Y, K for cmyk)\n"
    "  --method filters  every built-in filter\n"
    "  --method adjust   a sample of each colour adjustment\n",
    RunSheet, true};

}  // namespace rastello
