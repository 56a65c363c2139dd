// `sheet`: a contact sheet that puts the source and several results side by side.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "commands/common.h"
#include "commands/registry.h"

namespace rastello {

HGLOBAL RunDitherMethod(const std::string& method, HGLOBAL source, int bits, int matrix);
std::vector<std::string> DitherMethodNames();
Dib GreyscaleFor(const Dib& dib);

namespace {

constexpr int32_t kTileWidth = 480;  // dithered tiles read best unscaled
constexpr int32_t kGap = 8;

struct Tile {
  std::string label;
  Dib image;
};

// The colour of pixel (x, y) of any uncompressed DIB, y counted from the top.
void PixelBgr(const Dib& dib, int32_t x, int32_t y, uint8_t* bgr) {
  const uint8_t* row = dib.row(dib.height() - 1 - y);
  uint16_t bits = dib.bitCount();
  if (bits >= 24) {
    std::memcpy(bgr, row + size_t(x) * (bits / 8), 3);
    return;
  }
  uint32_t perByte = 8u / bits;
  uint32_t shift = 8u - bits - (uint32_t(x) % perByte) * bits;
  uint32_t index = (row[size_t(x) / perByte] >> shift) & ((1u << bits) - 1);
  if (index >= dib.colorTableEntries()) index = 0;
  std::memcpy(bgr, dib.colorTable() + 4 * index, 3);
}

Dib Compose(const std::vector<Tile>& tiles, int columns) {
  int32_t srcW = tiles[0].image.width(), srcH = tiles[0].image.height();
  int32_t tileW = std::min(kTileWidth, srcW);
  int32_t tileH = std::max<int32_t>(1, int32_t(int64_t(srcH) * tileW / srcW));
  int rows = (int(tiles.size()) + columns - 1) / columns;
  int32_t width = columns * tileW + (columns + 1) * kGap;
  int32_t height = rows * tileH + (rows + 1) * kGap;
  Dib sheet = MakeDib(width, height, 24, 0);
  for (int32_t y = 0; y < height; ++y) std::memset(sheet.row(y), 0xFF, size_t(width) * 3);
  for (size_t i = 0; i < tiles.size(); ++i) {
    const Dib& img = tiles[i].image;
    int32_t left = kGap + int32_t(i % size_t(columns)) * (tileW + kGap);
    int32_t top = kGap + int32_t(i / size_t(columns)) * (tileH + kGap);
    for (int32_t ty = 0; ty < tileH; ++ty) {
      int32_t sy = int32_t(int64_t(ty) * img.height() / tileH);
      uint8_t* out = sheet.row(height - 1 - (top + ty));
      for (int32_t tx = 0; tx < tileW; ++tx) {
        int32_t sx = int32_t(int64_t(tx) * img.width() / tileW);
        PixelBgr(img, sx, sy, out + size_t(left + tx) * 3);
      }
    }
  }
  return sheet;
}

Dib Take(HGLOBAL result, const std::string& what) {
  if (!result) throw OperationError("sheet: " + what + " failed");
  Block owned(result);
  return FromBlock(owned.get());
}

std::vector<Tile> DitherTiles(const Dib& source) {
  std::vector<Tile> tiles;
  Block block(ToBlock(source));
  Block grey(ToBlock(GreyscaleFor(source)));
  for (const auto& method : DitherMethodNames()) {
    HGLOBAL in = method == "ordered" ? grey.get() : block.get();
    tiles.push_back({method + ", 1 bit", Take(RunDitherMethod(method, in, 1, 4), method)});
  }
  tiles.push_back({"fs, 4 bits", Take(RunDitherMethod("fs", block.get(), 4, 0), "fs 4")});
  tiles.push_back({"fs, 8 bits", Take(RunDitherMethod("fs", block.get(), 8, 0), "fs 8")});
  return tiles;
}

std::vector<Tile> ModelTiles(const Dib& source, int& columns) {
  std::vector<Tile> tiles;
  Block block(ToBlock(source));
  columns = 5;
  for (const auto& space : ColorSpaces()) {
    if (space.id == 10) continue;
    HGLOBAL channels[4] = {};
    int n = SplitColorChannels(block.get(), channels, static_cast<BYTE>(space.id));
    if (n == 0) throw OperationError("sheet: split into " + std::string(space.name) + " failed");
    tiles.push_back({std::string(space.name), source});
    for (int i = 0; i < 4; ++i) {
      if (i < n) {
        tiles.push_back({std::string(space.name) + " " + std::string(space.channels[size_t(i)]),
                         Take(channels[i], "channel")});
      } else {
        Dib blank = MakeDib(source.width(), source.height(), 24, 0);
        for (int32_t y = 0; y < blank.height(); ++y) std::memset(blank.row(y), 0xFF, blank.stride());
        tiles.push_back({"-", blank});
      }
    }
  }
  return tiles;
}

std::vector<Tile> FilterTiles(const Dib& source) {
  std::vector<Tile> tiles;
  struct F { const char* label; WORD kind, size; };
  const F filters[] = {{"average 3", 3, 3}, {"average 7", 3, 7}, {"blur 3", 4, 3},
                       {"blur 5", 4, 5},    {"sharpen 3", 5, 3}, {"sharpen 5", 5, 5},
                       {"sharpen-more 3", 6, 3}, {"sharpen-more 5", 6, 5}};
  Block block(ToBlock(source));
  for (const auto& f : filters) {
    UINT status = 0;
    tiles.push_back({f.label, Take(ColorConvolutionW(block.get(), 1, 1, f.kind, f.size, nullptr,
                                                     nullptr, &status, 0, nullptr),
                                   f.label)});
  }
  return tiles;
}

std::vector<Tile> AdjustTiles(const Dib& source) {
  std::vector<Tile> tiles;
  Block b(ToBlock(source));
  tiles.push_back({"brightness +40", Take(ColorBrightnessContrast(b.get(), 40, 0, 0), "brightness")});
  tiles.push_back({"contrast +50", Take(ColorBrightnessContrast(b.get(), 0, 50, 0), "contrast")});
  tiles.push_back({"hue +120", Take(ColorHueSaturation(b.get(), 120, 0, 0, 0, 0, 0, nullptr), "hue")});
  tiles.push_back({"saturation +80", Take(ColorHueSaturation(b.get(), 0, 80, 0, 0, 0, 0, nullptr), "saturation")});
  tiles.push_back({"cmyk cyan -100", Take(ColorCMYKLevels(b.get(), -100, 0, 0, 0, 0, nullptr), "cmyk")});
  tiles.push_back({"gamma 1.1", Take(GammaCorrection(b.get(), 110, 110, 110, 0, nullptr), "gamma")});
  tiles.push_back({"desaturate", Take(Desaturate(b.get(), 0, nullptr), "desaturate")});
  return tiles;
}

int RunSheet(const std::vector<std::string>& args, const Context& context) {
  Options options(args, {"method"}, {});
  options.ExpectPositional(2, 2, "IN OUT");
  CheckInOut(options.positional()[0], options.positional()[1], context);
  const std::vector<std::string> kinds = {"dither", "models", "filters", "adjust"};
  size_t kind = options.Choice("method", kinds, 0);
  Dib source = ReadImageFile(options.positional()[0]);
  if (source.bitCount() != 24)
    throw UsageError("sheet needs a 24-bit input (an RGB PNG or a 24-bit BMP)");
  std::vector<Tile> tiles{{"source", source}};
  int columns = 4;
  if (kind == 0) for (auto& t : DitherTiles(source)) tiles.push_back(std::move(t));
  if (kind == 1) tiles = ModelTiles(source, columns);
  if (kind == 2) for (auto& t : FilterTiles(source)) tiles.push_back(std::move(t));
  if (kind == 3) for (auto& t : AdjustTiles(source)) tiles.push_back(std::move(t));
  SaveDib(options.positional()[1], Compose(tiles, columns), context);
  if (!context.quiet) {
    std::printf("tiles, left to right and top to bottom:");
    for (size_t i = 0; i < tiles.size(); ++i)
      std::printf("%s %s", i % size_t(columns) == 0 ? "\n " : ",", tiles[i].label.c_str());
    std::printf("\n");
  }
  return 0;
}

}  // namespace

const Command kSheetCommand = {
    "sheet", "sheet IN OUT [--method dither|models|filters|adjust]",
    "Writes a contact sheet: the source and several results side by side.\n"
    "  --method dither   every dither method at 1 bit, and Floyd-Steinberg at 4 and 8\n"
    "  --method models   for each colour model, the source and its channel images\n"
    "  --method filters  every built-in filter\n"
    "  --method adjust   a sample of each colour adjustment\n",
    RunSheet, true};

}  // namespace rastello
