// Every operation of the tool given a picture of every depth: the tool must
// widen it to the depth the operation reads and give exactly what the export
// gives on that picture built directly at that depth. The pictures are made
// from chosen colours, so the widened form is known without the tool's code.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>

#include "image_io/bmp.h"
#include "image_io/image_file.h"
#include "image_io/promote.h"
#include "rastellox/rastellox.h"
#include "tests/support/run_command.h"

namespace rastello {
namespace {

namespace fs = std::filesystem;

// Each test picture is built together with a plain list of its colours, and for palettes its
// indices, so the expected widened picture comes from those lists and not from the tool. The file
// goes to the tool as a child process, while As24 or AsPalette rebuilds the picture at the wider
// depth for a direct library call; the two results are then compared byte for byte. Split, merge
// and sheet follow the same pattern with their own expectations. Lists run row by row from the
// bottom, at y * kWidth + x. A width of 11 leaves partly filled bytes at 1, 2 and 4 bits.
constexpr int32_t kWidth = 11, kHeight = 6;

// The members follow the byte order of palette entries and 24-bit pixels, so three bytes can be
// copied straight from an Rgb into either.
struct Rgb {
  uint8_t b, g, r;
};

// One test picture: the file the tool reads, and its colours pixel by pixel.
struct Flavour {
  std::string name;
  Dib file;                          // as written to the .bmp the tool reads
  // Left empty for 16, 24 and 32 bits, so AsPalette may only be given a palette flavour.
  std::vector<uint32_t> indices;     // palette flavours: the index of each pixel
  std::vector<Rgb> palette;          // palette flavours: the colours (possibly short)
  uint16_t bits;                     // the file's depth
  std::vector<Rgb> colours;          // every pixel, bottom row first
};

// Packs the leftmost pixel into the highest bits. At 2 bits, x = 5 starts at bit 10: byte 1,
// shifted left by 8 - 2 - 2 = 4. The index is ORed in, so a pixel can be set only once on a blank
// picture, and the index must fit in the depth or it spills into its neighbour.
void SetIndex(Dib& dib, int32_t x, int32_t y, uint32_t index) {
  uint16_t bits = dib.bitCount();
  uint32_t bit = uint32_t(x) * bits;
  dib.row(y)[bit / 8] = static_cast<uint8_t>(dib.row(y)[bit / 8] | index << (8 - bits - bit % 8));
}

// The table may be shorter than the depth allows, which is how the short-palette cases arise.
Flavour PaletteFlavour(uint16_t bits, uint32_t entries, uint32_t seed) {
  std::mt19937 rng(seed);
  Flavour f{"palette " + std::to_string(bits) + " bits, " + std::to_string(entries) + " colours",
            MakeDib(kWidth, kHeight, bits, entries), {}, {}, bits, {}};
  for (uint32_t i = 0; i < entries; ++i) {
    // Braces fix the evaluation order from left to right, so a seed gives the same colours with
    // any compiler.
    Rgb c{uint8_t(rng()), uint8_t(rng()), uint8_t(rng())};
    f.palette.push_back(c);
    std::memcpy(f.file.bytes.data() + 40 + 4 * i, &c, 3);
  }
  for (int32_t y = 0; y < kHeight; ++y)
    for (int32_t x = 0; x < kWidth; ++x) {
      // Taken modulo the table size, so no pixel points past a short palette.
      uint32_t index = rng() % entries;
      SetIndex(f.file, x, y, index);
      f.indices.push_back(index);
      f.colours.push_back(f.palette[index]);
    }
  return f;
}

Flavour DirectFlavour(uint16_t bits, uint32_t seed) {
  std::mt19937 rng(seed);
  Flavour f{std::to_string(bits) + " bits", MakeDib(kWidth, kHeight, bits, 0), {}, {}, bits, {}};
  for (int32_t y = 0; y < kHeight; ++y)
    for (int32_t x = 0; x < kWidth; ++x) {
      // Exact only because the depths used here are whole bytes: 2, 3 or 4 per pixel.
      uint8_t* p = f.file.row(y) + size_t(x) * bits / 8;
      if (bits == 16) {  // 5-5-5, each channel widened as v * 255 / 31 rounded down
        uint32_t r = rng() % 32, g = rng() % 32, b = rng() % 32;
        uint16_t v = static_cast<uint16_t>(r << 10 | g << 5 | b);
        std::memcpy(p, &v, 2);
        // For example, a stored 16 becomes 16 * 255 / 31 = 131. The expected colour has to round
        // as the tool does, or the 16-bit comparisons would differ by one.
        f.colours.push_back(Rgb{uint8_t(b * 255 / 31), uint8_t(g * 255 / 31), uint8_t(r * 255 / 31)});
      } else {
        Rgb c{uint8_t(rng()), uint8_t(rng()), uint8_t(rng())};
        std::memcpy(p, &c, 3);
        if (bits == 32) p[3] = uint8_t(rng());  // alpha: dropped by every operation
        f.colours.push_back(c);
      }
    }
  return f;
}

// Both full and short tables are covered at 4 and 8 bits, and the 2-bit picture uses 3 of its 4
// possible colours.
std::vector<Flavour> AllFlavours() {
  return {PaletteFlavour(1, 2, 1),  PaletteFlavour(2, 3, 2),   PaletteFlavour(4, 16, 3),
          PaletteFlavour(4, 5, 4),  PaletteFlavour(8, 256, 5), PaletteFlavour(8, 40, 6),
          DirectFlavour(16, 7),     DirectFlavour(24, 8),      DirectFlavour(32, 9)};
}

// The picture at 24 bits, from its colours.
Dib As24(const Flavour& f) {
  Dib dib = MakeDib(kWidth, kHeight, 24, 0);
  for (int32_t y = 0; y < kHeight; ++y)
    for (int32_t x = 0; x < kWidth; ++x) std::memcpy(dib.row(y) + 3 * x, &f.colours[size_t(y) * kWidth + x], 3);
  return dib;
}

// A palette flavour as a `bits`-bit palette picture with a full table.
Dib AsPalette(const Flavour& f, uint16_t bits) {
  // Entries beyond the flavour's own colours stay as MakeDib leaves them, and they count in the
  // byte comparisons.
  Dib dib = MakeDib(kWidth, kHeight, bits, 1u << bits);
  for (size_t i = 0; i < f.palette.size(); ++i) std::memcpy(dib.bytes.data() + 40 + 4 * i, &f.palette[i], 3);
  // The index values stay the same and only their packing changes, so the target depth must be at
  // least the flavour's own.
  for (int32_t y = 0; y < kHeight; ++y)
    for (int32_t x = 0; x < kWidth; ++x) SetIndex(dib, x, y, f.indices[size_t(y) * kWidth + x]);
  return dib;
}

// One row of the comparison: the command line for the tool, and the same work as a direct call on
// the picture that input builds.
struct Operation {
  std::string args;  // after IN OUT
  std::string command;
  // The depth the operation reads, for a flavour: the picture to call it on.
  std::function<Dib(const Flavour&)> input;
  // May return null when the library refuses; CallExport turns that into an empty picture.
  std::function<HGLOBAL(HGLOBAL)> call;
};

Dib Always24(const Flavour& f) { return As24(f); }
// brightness-contrast: palette pictures stay palettes (1 bit becomes 4), with full tables.
Dib PaletteOr24(const Flavour& f) {
  if (f.bits > 8) return As24(f);
  // A 2-bit picture also goes to 4 bits, while 4 and 8 bits keep their depth.
  return AsPalette(f, f.bits == 1 || f.bits == 2 ? 4 : f.bits);
}
// A dither to `bits`: the least of 4, 8, 24 bits deeper than the result.
std::function<Dib(const Flavour&)> DitherInput(int bits) {
  // For a 1-bit result, sources of 1, 2 and 4 bits are read at 4 and an 8-bit source stays at 8.
  // For a 4-bit result every palette source is read at 8. An 8-bit result needs 24 bits whatever
  // the source.
  return [bits](const Flavour& f) {
    if (f.bits > 8 || bits == 8) return As24(f);
    uint16_t least = bits == 1 ? 4 : 8;
    return AsPalette(f, std::max<uint16_t>(least, f.bits == 2 ? 4 : f.bits));
  };
}

// The option text and the numbers in the call must ask for the same settings, or the test compares
// two different operations. Units can differ: --gamma 1.7 is 170 in the call, given once for each
// of three channels.
std::vector<Operation> AllOperations() {
  return {
      {"--to hsv", "convert", Always24, [](HGLOBAL s) { return ConvertDIBColorSpace(s, 1, 6, 0, nullptr); }},
      {"--to lab", "convert", Always24, [](HGLOBAL s) { return ConvertDIBColorSpace(s, 1, 9, 0, nullptr); }},
      {"--brightness 25 --contrast 30", "brightness-contrast", PaletteOr24,
       [](HGLOBAL s) { return ColorBrightnessContrast(s, 25, 30, 0); }},
      {"--hue 40 --saturation 20", "hue-saturation", Always24,
       [](HGLOBAL s) { return ColorHueSaturation(s, 40, 20, 0, 0, 0, 0, nullptr); }},
      {"--cyan 30 --black -20", "cmyk-levels", Always24,
       [](HGLOBAL s) { return ColorCMYKLevels(s, 30, 0, 0, -20, 0, nullptr); }},
      {"--gamma 1.7", "gamma", Always24, [](HGLOBAL s) { return GammaCorrection(s, 170, 170, 170, 0, nullptr); }},
      {"", "desaturate", Always24, [](HGLOBAL s) { return Desaturate(s, 0, nullptr); }},
      {"--color 0,0,0 --tolerance 255,255,255 --hue 90", "replace-color", Always24,
       [](HGLOBAL s) {
         return ReplaceColor(s, RastelloColor{0, 0, 0}, RastelloTolerance{255, 255, 255}, 90, 0, 0, 0, nullptr);
       }},
      {"--kind sharpen", "filter", Always24,
       [](HGLOBAL s) {
         UINT status = 0;
         return ColorConvolutionW(s, 1, 0, 5, 3, nullptr, nullptr, &status, 0, nullptr);
       }},
      {"--method fs --bits 1", "dither", DitherInput(1), [](HGLOBAL s) { return DitherFS4(s, 1); }},
      {"--method stucki --bits 4", "dither", DitherInput(4), [](HGLOBAL s) { return DitherStucki(s, 4); }},
      {"--method jjn --bits 8", "dither", DitherInput(8), [](HGLOBAL s) { return DitherJJN(s, 8); }},
      {"--method smooth --bits 4", "dither", DitherInput(4), [](HGLOBAL s) { return DitherSmooth(s, 4); }},
  };
}

int RunTool(const std::string& args, std::string* output) {
  // Standard error is folded into the captured text, so messages from either stream can be
  // checked. Arguments are joined unquoted, so a path containing a space would be split.
  rxtest::CommandResult run = rxtest::RunCommand(std::string(RASTELLO_TOOL) + " " + args + " 2>&1");
  // Appended, not replaced: callers start with an empty string when they want the text of one run.
  output->append(run.output);
  return run.exitCode;
}

class Promotion : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's files.
    dir_ = fs::temp_directory_path() / ("rastello-promotion-" + std::to_string(getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  fs::path dir_;
};

Dib CallExport(const Operation& op, const Dib& input) {
  HGLOBAL source = ToBlock(input);
  HGLOBAL result = op.call(source);
  // The result is read before anything is freed.
  Dib dib = result ? FromBlock(result) : Dib{};
  // An export may hand back the block it was given; the check keeps that block from being freed
  // twice.
  if (result && result != source) GlobalFree(result);
  GlobalFree(source);
  return dib;
}

TEST_F(Promotion, EveryOperationFromEveryDepthMatchesTheExportOnTheWidenedPicture) {
  for (const Flavour& f : AllFlavours()) {
    std::string in = Path("in.bmp");
    std::vector<uint8_t> bytes = EncodeBmp(f.file);
    std::FILE* file = std::fopen(in.c_str(), "wb");
    ASSERT_TRUE(file);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    // Closing flushes the buffered bytes, so the child process finds a complete file.
    std::fclose(file);
    for (const Operation& op : AllOperations()) {
      SCOPED_TRACE(f.name + ": " + op.command + " " + op.args);
      std::string out = Path("out.bmp");
      std::string output;
      int code = RunTool(op.command + " " + in + " " + out + " " + op.args + " --quiet", &output);
      ASSERT_EQ(code, 0) << output;
      EXPECT_EQ(output, "") << "widening is silent without --verbose";
      Dib expected = CallExport(op, op.input(f));
      // Without this stop, a refusal by the library would be compared as an empty picture and
      // obscure the real cause.
      ASSERT_FALSE(expected.bytes.empty()) << "the export refused the widened picture";
      EXPECT_EQ(ReadImageFile(out).bytes, expected.bytes);
      // The name is reused, so a leftover result could stand in for one the next operation failed
      // to write.
      fs::remove(out);
    }
  }
}

TEST_F(Promotion, SplitReadsTheWidenedPicture) {
  for (const Flavour& f : AllFlavours()) {
    SCOPED_TRACE(f.name);
    std::vector<uint8_t> bytes = EncodeBmp(f.file);
    std::string in = Path("split.bmp");
    std::FILE* file = std::fopen(in.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    std::string output;
    ASSERT_EQ(RunTool("split " + in + " " + Path("ch.bmp") + " --model rgb --quiet", &output), 0) << output;
    Dib red = ReadImageFile(Path("ch-0-red.bmp"));
    // The level is looked up through the channel file's own colour table, so the check doesn't
    // depend on how its indices are arranged.
    for (int32_t y = 0; y < kHeight; ++y)
      for (int32_t x = 0; x < kWidth; ++x)
        ASSERT_EQ(red.colorTable()[4 * red.row(y)[x]], f.colours[size_t(y) * kWidth + x].r) << x << "," << y;
  }
}

// A grey picture at `bits` bits (a palette one with its grey levels in a shuffled
// table, so that an index is not its level), and the level of every pixel.
std::pair<Dib, std::vector<uint8_t>> GreyChannel(uint16_t bits, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> levels;
  if (bits <= 8) {
    // Gives 200 entries at 8 bits, 13 at 4 bits and 2 at 1 bit, so the 4-bit and 8-bit tables are
    // short as well.
    const uint32_t entries = bits == 8 ? 200 : (1u << bits) - (bits == 4 ? 3 : 0);
    Dib dib = MakeDib(kWidth, kHeight, bits, entries);
    std::vector<uint8_t> table(entries);
    for (auto& t : table) t = uint8_t(rng());
    // One value fills blue, green and red, which makes the entry grey.
    for (uint32_t i = 0; i < entries; ++i) std::memset(dib.bytes.data() + 40 + 4 * i, table[i], 3);
    for (int32_t y = 0; y < kHeight; ++y)
      for (int32_t x = 0; x < kWidth; ++x) {
        uint32_t index = rng() % entries;
        SetIndex(dib, x, y, index);
        levels.push_back(table[index]);
      }
    return {dib, levels};
  }
  Dib dib = MakeDib(kWidth, kHeight, bits, 0);
  for (int32_t y = 0; y < kHeight; ++y)
    for (int32_t x = 0; x < kWidth; ++x) {
      uint8_t* p = dib.row(y) + size_t(x) * bits / 8;
      if (bits == 16) {  // 5-5-5 grey, widened as v * 255 / 31
        uint32_t v = rng() % 32;
        uint16_t packed = static_cast<uint16_t>(v << 10 | v << 5 | v);
        std::memcpy(p, &packed, 2);
        // A stored 10 becomes 10 * 255 / 31 = 82, the level the tool must reach before merging.
        levels.push_back(uint8_t(v * 255 / 31));
      } else {
        uint8_t v = uint8_t(rng());
        std::memset(p, v, 3);
        if (bits == 32) p[3] = uint8_t(rng());  // alpha, not part of the level
        levels.push_back(v);
      }
    }
  return {dib, levels};
}

// The channel image the library reads: 8 bits, each byte the level.
Dib LevelsAs8Bit(const std::vector<uint8_t>& levels) {
  Dib dib = MakeDib(kWidth, kHeight, 8, 256);
  // Entry i is grey level i, so index and level coincide, unlike in the files GreyChannel makes.
  for (uint32_t i = 0; i < 256; ++i) std::memset(dib.bytes.data() + 40 + 4 * i, int(i), 3);
  for (int32_t y = 0; y < kHeight; ++y)
    for (int32_t x = 0; x < kWidth; ++x) dib.row(y)[x] = levels[size_t(y) * kWidth + x];
  return dib;
}

TEST_F(Promotion, MergeReadsGreyChannelsOfEveryDepthByTheirLevel) {
  // A failed ASSERT_TRUE in here leaves only the lambda; the test itself carries on.
  auto write = [](const std::string& path, const Dib& dib) {
    std::vector<uint8_t> bytes = EncodeBmp(dib);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(file);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
  };
  const uint16_t depths[] = {1, 4, 8, 16, 24, 32};
  for (const char* model : {"rgb", "yuv", "cmyk"}) {
    const bool four = std::string(model) == "cmyk";
    // The identifier must name the same colour model as the --model text passed to the tool.
    const BYTE id = four ? 4 : std::string(model) == "yuv" ? 2 : 1;
    for (size_t d = 0; d < std::size(depths); ++d) {
      SCOPED_TRACE(std::string(model) + ", channels from " + std::to_string(depths[d]) + " bits");
      // Each channel at another depth, so that every depth is every channel once.
      std::string args = "merge";
      // The fourth handle stays null for the three-channel models; the library call receives it
      // that way and the clean-up loop skips it.
      HGLOBAL expected[4] = {};
      for (size_t c = 0; c < (four ? 4u : 3u); ++c) {
        // The depth index wraps round: with d = 5 the channels are 32, 1 and 4 bits, plus 8 for
        // cmyk. The seed differs for each channel, so swapped channels would show up in the
        // result.
        auto [file, levels] = GreyChannel(depths[(d + c) % std::size(depths)], uint32_t(10 * d + c));
        std::string path = Path("c" + std::to_string(c) + ".bmp");
        write(path, file);
        args += " " + path;
        expected[c] = ToBlock(LevelsAs8Bit(levels));
      }
      // The merge writes into this block, so the expected picture is read from target afterwards.
      HGLOBAL target = ToBlock(MakeDib(kWidth, kHeight, 24, 0));
      ASSERT_TRUE(MergeColorChannels(expected[0], expected[1], expected[2], expected[3], target, id));
      std::string output;
      ASSERT_EQ(RunTool(args + " " + Path("m.bmp") + " --model " + model + " --quiet", &output), 0)
          << output;
      EXPECT_EQ(ReadImageFile(Path("m.bmp")).bytes, FromBlock(target).bytes);
      for (HGLOBAL h : expected)
        if (h) GlobalFree(h);
      GlobalFree(target);
    }
  }
  // A channel with a colour that is not grey has no level: refused, nothing written.
  Dib coloured = MakeDib(kWidth, kHeight, 24, 0);
  // Sets only the blue byte of pixel 5 in row 2, so a single coloured pixel must be enough for a
  // refusal.
  coloured.row(2)[3 * 5] = 9;
  write(Path("c0.bmp"), coloured);
  // Successful merges above left this file behind; it has to go before its absence can prove
  // anything.
  fs::remove(Path("m.bmp"));
  std::string output;
  // The other two channels are the grey files left by the last pass of the loop, so c0.bmp is the
  // only one at fault.
  EXPECT_EQ(RunTool("merge " + Path("c0.bmp") + " " + Path("c1.bmp") + " " + Path("c2.bmp") + " " +
                        Path("m.bmp"),
                    &output),
            2)
      << output;
  EXPECT_NE(output.find("must be grey"), std::string::npos) << output;
  EXPECT_FALSE(fs::exists(Path("m.bmp")));
}

// Both sheets come from the tool, so this shows that the source depth makes no difference, not
// that the sheet agrees with the library.
TEST_F(Promotion, ContactSheetsOfEveryDepthAreTheSheetsOfTheWidenedPicture) {
  auto write = [](const std::string& path, const Dib& dib) {
    std::vector<uint8_t> bytes = EncodeBmp(dib);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
  };
  for (const Flavour& f : AllFlavours()) {
    SCOPED_TRACE(f.name);
    write(Path("sheet-in.bmp"), f.file);
    write(Path("sheet-24.bmp"), As24(f));
    std::string output;
    ASSERT_EQ(RunTool("sheet " + Path("sheet-in.bmp") + " " + Path("a.bmp") + " --method adjust --quiet", &output),
              0)
        << output;
    ASSERT_EQ(RunTool("sheet " + Path("sheet-24.bmp") + " " + Path("b.bmp") + " --method adjust --quiet", &output),
              0)
        << output;
    EXPECT_EQ(ReadImageFile(Path("a.bmp")).bytes, ReadImageFile(Path("b.bmp")).bytes);
  }
}

// The notice must appear even with --quiet also given, and it counts the 5 colours in the table,
// not the 16 that 4 bits allow.
TEST_F(Promotion, VerboseSaysWhatWasWidened) {
  Flavour f = PaletteFlavour(4, 5, 11);
  std::vector<uint8_t> bytes = EncodeBmp(f.file);
  std::string in = Path("v.bmp");
  std::FILE* file = std::fopen(in.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
  std::string output;
  ASSERT_EQ(RunTool("gamma " + in + " " + Path("v-out.bmp") + " --gamma 1.2 --quiet --verbose", &output), 0);
  EXPECT_NE(output.find("widened from 4-bit palette (5 colours) to 24-bit"), std::string::npos) << output;
}

// The widening itself, on pictures whose bytes show any misplaced bit.
TEST(PromoteFunction, WideningKeepsEveryIndexAndColour) {
  for (const Flavour& f : AllFlavours()) {
    SCOPED_TRACE(f.name);
    // Passing through the BMP codec first gives Promote a picture in the form the reader delivers.
    Dib decoded = DecodeBmp(EncodeBmp(f.file));
    EXPECT_EQ(Promote(decoded, Need::k24).bytes, As24(f).bytes);
    // Palettes of 1, 2 and 4 bits must all arrive at 4 bits with a full table, and those of 8 bits
    // stay at 8.
    if (f.bits <= 8) { EXPECT_EQ(Promote(decoded, Need::kDither1).bytes, AsPalette(f, f.bits <= 4 ? 4 : 8).bytes); }
  }
  Dib tagged = MakeDib(3, 2, 24, 0);
  // Byte 16 of the header is the low byte of the compression field, which carries the colour space
  // tag. Promote must return such a picture unchanged.
  tagged.bytes[16] = 14;  // an HSV picture: not colours to widen
  EXPECT_EQ(Promote(tagged, Need::kDither1).bytes, tagged.bytes);
}

}  // namespace
}  // namespace rastello
