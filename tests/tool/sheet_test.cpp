// Contact sheets: a large input is area-averaged to the tile size before the
// operations run, so each tile is the operation's result on the reduced picture
// shown 1:1; the models sheet shows the source once and each model's channels in
// the model's own order; every tile carries a label drawn in the picture.
#include <cstring>

#include "image_io/raster.h"
#include "tool_fixture.h"

namespace rastello {
namespace {

// The sheet's layout: tiles separated by 8-pixel gaps, each with a 22-pixel label
// strip beneath it.
constexpr int32_t kGap = 8;
constexpr int32_t kLabel = 22;

std::array<uint8_t, 3> Bgr(const Dib& dib, int32_t x, int32_t y) {  // y from the top
  const uint8_t* row = dib.row(dib.height() - 1 - y);
  std::array<uint8_t, 3> out{};
  if (dib.bitCount() >= 24) {
    std::memcpy(out.data(), row + size_t(x) * (dib.bitCount() / 8), 3);
    return out;
  }
  uint32_t bits = dib.bitCount(), perByte = 8 / bits;
  uint32_t index = (row[size_t(x) / perByte] >> (8 - bits - (uint32_t(x) % perByte) * bits)) &
                   ((1u << bits) - 1);
  std::memcpy(out.data(), dib.colorTable() + 4 * index, 3);
  return out;
}

// Whether the tile at (column, row) of the sheet shows `expected` pixel for pixel.
bool TileShows(const Dib& sheet, int column, int row, const Dib& expected) {
  int32_t left = kGap + column * (expected.width() + kGap);
  int32_t top = kGap + row * (expected.height() + kLabel + kGap);
  for (int32_t y = 0; y < expected.height(); ++y)
    for (int32_t x = 0; x < expected.width(); ++x)
      if (Bgr(sheet, left + x, top + y) != Bgr(expected, x, y)) return false;
  return true;
}

// The number of black pixels in the label strip under a tile.
int LabelInk(const Dib& sheet, int column, int row, int32_t tileW, int32_t tileH) {
  int32_t left = kGap + column * (tileW + kGap);
  int32_t top = kGap + row * (tileH + kLabel + kGap) + tileH;
  int ink = 0;
  for (int32_t y = top; y < top + kLabel; ++y)
    for (int32_t x = left; x < left + tileW; ++x)
      if (Bgr(sheet, x, y) == std::array<uint8_t, 3>{0, 0, 0}) ++ink;
  return ink;
}

class SheetTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    // A 480 x 320 photograph (coffee.png's top-left corner), and the same enlarged
    // three times by repeating every pixel: averaging it back to 480 wide gives the
    // small one exactly.
    Dib coffee = ReadImageFile(std::string(RASTELLO_SAMPLES) + "/coffee.png");
    small_ = MakeDib(480, 320, 24, 0);
    large_ = MakeDib(1440, 960, 24, 0);
    for (int32_t y = 0; y < 320; ++y)
      for (int32_t x = 0; x < 480; ++x) {
        auto p = Bgr(coffee, x, y);
        std::memcpy(small_.row(319 - y) + size_t(x) * 3, p.data(), 3);
        for (int32_t dy = 0; dy < 3; ++dy)
          for (int32_t dx = 0; dx < 3; ++dx)
            std::memcpy(large_.row(959 - (3 * y + dy)) + size_t(3 * x + dx) * 3, p.data(), 3);
      }
    WriteImageFile(Out("small.bmp"), small_);
    WriteImageFile(Out("large.bmp"), large_);
  }
  Dib small_, large_;
};

TEST_F(SheetTest, ALargeInputIsReducedBeforeItIsDithered) {
  Outcome o = RunTool("sheet " + Out("large.bmp") + " " + Out("sheet.png") + " --method dither -q");
  ASSERT_EQ(o.exitCode, 0) << o.output;
  Dib sheet = ReadImageFile(Out("sheet.png"));
  EXPECT_TRUE(TileShows(sheet, 0, 0, small_)) << "the source tile";
  struct Expected {
    int column, row;
    std::function<HGLOBAL(HGLOBAL)> dither;
  };
  const Expected tiles[] = {
      {1, 0, [](HGLOBAL s) { return DitherFS4(s, 1); }},
      {2, 0, [](HGLOBAL s) { return DitherFS4Ex(s, 1, 1); }},
      {3, 0, [](HGLOBAL s) { return DitherJJN(s, 1); }},
      {1, 2, [](HGLOBAL s) { return DitherSharp(s, 1); }},
      {0, 3, [](HGLOBAL s) { return DitherFS4(s, 4); }},
  };
  for (const auto& t : tiles) {
    SCOPED_TRACE(std::to_string(t.column) + "," + std::to_string(t.row));
    EXPECT_TRUE(TileShows(sheet, t.column, t.row, Direct(t.dither, Out("small.bmp"))));
    // The full-size dither, shrunk, is another picture.
    EXPECT_FALSE(TileShows(sheet, t.column, t.row, small_));
  }
  // Every tile is labelled, and no two labels of the first row are alike.
  std::vector<int> ink;
  for (int column = 0; column < 4; ++column) ink.push_back(LabelInk(sheet, column, 0, 480, 320));
  for (int i : ink) EXPECT_GT(i, 40);
  EXPECT_NE(ink[1], ink[2]);  // "FS, 1 BIT" and "FS-EX, 1 BIT"
}

TEST_F(SheetTest, TheModelsSheetShowsTheSourceOnceAndChannelsInTheModelsOrder) {
  Outcome o =
      RunTool("sheet " + Out("small.bmp") + " " + Out("models.png") + " --method models -q");
  ASSERT_EQ(o.exitCode, 0) << o.output;
  Dib sheet = ReadImageFile(Out("models.png"));
  EXPECT_TRUE(TileShows(sheet, 0, 0, small_));
  // Row by row, the channel images `split` writes for the same model, in the same order.
  const std::vector<std::pair<std::string, std::vector<std::string>>> models = {
      {"rgb", {"0-red", "1-green", "2-blue"}},
      {"yuv", {"0-Y", "1-U", "2-V"}},
      {"cmy", {"0-cyan", "1-magenta", "2-yellow"}},
      {"cmyk", {"0-cyan", "1-magenta", "2-yellow", "3-black"}},
  };
  for (size_t m = 0; m < models.size(); ++m) {
    const auto& [model, channels] = models[m];
    SCOPED_TRACE(model);
    ASSERT_EQ(RunTool("split " + Out("small.bmp") + " " + Out(model) + " --model " + model + " -q")
                  .exitCode,
              0);
    for (size_t c = 0; c < channels.size(); ++c) {
      SCOPED_TRACE(channels[c]);
      EXPECT_TRUE(TileShows(sheet, int(c), int(m) + 1,
                            ReadImageFile(Out(model + "-" + channels[c] + ".png"))));
      EXPECT_FALSE(TileShows(sheet, int(c), int(m) + 1, small_));
      EXPECT_GT(LabelInk(sheet, int(c), int(m) + 1, 480, 320), 40);
    }
  }
}

}  // namespace
}  // namespace rastello
