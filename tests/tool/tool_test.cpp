// End-to-end tests of the rastello tool: each subcommand run as a program on the
// bundled photograph, its output decoded again and compared with calling the
// export directly; errors reported with their status, no partial output, inputs
// untouched.
#include "tool_fixture.h"

namespace rastello {
namespace {

// The whole output is compared, newline included. RunTool merges stderr into stdout, so a stray
// warning would fail these checks too.
TEST_F(ToolTest, VersionAndPixel) {
  for (const char* form : {"version", "--version"}) {
    Outcome v = RunTool(form);
    EXPECT_EQ(v.exitCode, 0);
    EXPECT_EQ(v.output, "rastello, Rastellox Version 12.84\n") << form;
  }
  // Model names are accepted in either case: capitals here, lower case in the next call. By hand:
  // the maximum is 128 and the minimum 32, so the hue is 60 * (64 - 32) / 96 = 20 degrees, which
  // is 14 when 360 degrees are scaled to a byte. Saturation is 96 / 128 of 255, or 191, and value
  // is the maximum, 128.
  Outcome p = RunTool("pixel RGB HSV 128 64 32");
  EXPECT_EQ(p.exitCode, 0);
  EXPECT_EQ(p.output, "14 191 128\n");
  // With red at 255 there is no black to take out, so the inks are plain complements: 255 - 255 =
  // 0, 255 - 128 = 127, 255 - 0 = 255.
  Outcome cmyk = RunTool("pixel rgb cmyk 255 128 0");
  EXPECT_EQ(cmyk.output, "0 127 255 0\n");
}

// One tool run and the library call it must equal. The first word of `name` is also the subcommand
// that gets run, so a new case must start with a real one; the rest only labels the trace. The
// extension in `output` chooses the file format.
struct Case {
  const char* name;
  std::string args;  // after IN OUT
  const char* output;
  std::function<HGLOBAL(HGLOBAL)> direct;
};

// Option values and export arguments may differ in scale: --red 1.2 is passed to the export as
// 120. When adding a case, write the export's own units in the lambda.
TEST_F(ToolTest, EverySubcommandMatchesTheExport) {
  const Case cases[] = {
      {"convert to hsv", "--to hsv", "hsv.bmp", [](HGLOBAL s) { return ConvertDIBColorSpace(s, 1, 6, 0, nullptr); }},
      {"convert to cmyk", "--to cmyk", "cmyk.bmp", [](HGLOBAL s) { return ConvertDIBColorSpace(s, 1, 4, 0, nullptr); }},
      {"brightness-contrast", "--brightness 30 --contrast -20", "bc.png",
       [](HGLOBAL s) { return ColorBrightnessContrast(s, 30, -20, 0); }},
      {"hue-saturation", "--hue 90 --saturation 40 --intensity -10 --range 300,60", "hs.png",
       [](HGLOBAL s) { return ColorHueSaturation(s, 90, 40, -10, 300, 60, 0, nullptr); }},
      {"cmyk-levels", "--cyan 14 --black -50", "cl.png",
       [](HGLOBAL s) { return ColorCMYKLevels(s, 14, 0, 0, -50, 0, nullptr); }},
      {"gamma", "--red 1.2 --green 0.8 --blue 2.0", "g.png",
       [](HGLOBAL s) { return GammaCorrection(s, 120, 80, 200, 0, nullptr); }},
      {"desaturate", "", "d.png", [](HGLOBAL s) { return Desaturate(s, 0, nullptr); }},
      {"replace-color", "--color 120,100,90 --tolerance 40,40,40 --hue 60", "rc.png",
       [](HGLOBAL s) {
         // The option lists red first while the structure is filled blue first, so 120,100,90
         // becomes {90, 100, 120}.
         return ReplaceColor(s, RastelloColor{90, 100, 120}, RastelloTolerance{40, 40, 40}, 60, 0, 0, 0, nullptr);
       }},
      {"filter blur 5 weighted", "--kind blur --size 5 --grey weighted", "f.png",
       [](HGLOBAL s) {
         UINT status = 0;
         // Against the user-kernel case below, the third argument is the grey mode (1 for
         // weighted, 0 for average), the fourth the filter kind and the fifth the size.
         return ColorConvolutionW(s, 1, 1, 4, 5, nullptr, nullptr, &status, 0, nullptr);
       }},
      {"filter user kernel", "--coefficients 0,-1,0,-1,6,-1,0,-1,0 --divisor 2", "fu.png",
       [](HGLOBAL s) {
         // Nine coefficients followed by the divisor. They sum to 6 - 4 = 2, and dividing by 2
         // gives a gain of 1, so flat areas keep their brightness.
         short k[10] = {0, -1, 0, -1, 6, -1, 0, -1, 0, 2};
         UINT status = 0;
         return ColorConvolutionW(s, 1, 0, 1, 3, nullptr, k, &status, 0, nullptr);
       }},
      {"dither fs 1", "--method fs --bits 1", "d1.png", [](HGLOBAL s) { return DitherFS4(s, 1); }},
      {"dither fs-ex 4", "--method fs-ex --bits 4", "d4.bmp", [](HGLOBAL s) { return DitherFS4Ex(s, 4, 1); }},
      {"dither jjn 8", "--method jjn --bits 8", "d8.png", [](HGLOBAL s) { return DitherJJN(s, 8); }},
      {"dither jjn-ex 1", "--method jjn-ex --bits 1", "dj.png", [](HGLOBAL s) { return DitherJJNEx(s, 1, 1); }},
      {"dither stucki", "--method stucki --bits 4", "ds.bmp", [](HGLOBAL s) { return DitherStucki(s, 4); }},
      {"dither burkes", "--method burkes --bits 1", "db.png", [](HGLOBAL s) { return DitherBurkes(s, 1); }},
      {"dither sierra", "--method sierra --bits 8", "dsi.png", [](HGLOBAL s) { return DitherSierra(s, 8); }},
      {"dither sa", "--method sa --bits 1", "dsa.png", [](HGLOBAL s) { return DitherSA(s, 1); }},
      {"dither sharp", "--method sharp --bits 4", "dsh.bmp", [](HGLOBAL s) { return DitherSharp(s, 4); }},
      {"dither smooth", "--method smooth --bits 1", "dsm.bmp", [](HGLOBAL s) { return DitherSmooth(s, 1); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out = Out(c.output);
    // Cuts the name at its first space: "dither fs 1" gives "dither". A name without a space, such
    // as "gamma", makes find return npos, and substr then takes it whole.
    Outcome o = RunTool(std::string(c.name).substr(0, std::string(c.name).find(' ')) + " " + input_ + " " +
                    out + " " + c.args + " --quiet");
    ASSERT_EQ(o.exitCode, 0) << o.output;
    Dib fromTool = ReadImageFile(out);
    Dib direct = Direct(c.direct);
    // `bytes` holds the header and colour table as well as the pixels, so a wrong palette or bit
    // depth fails here even if the picture looks the same.
    EXPECT_EQ(fromTool.bytes, direct.bytes);
  }
}

TEST_F(ToolTest, PalettePngsKeepEveryColourButNotTheReservedBytes) {
  // PNG palettes have no fourth byte: the 4-bit palette's reserved bytes (255 in
  // the odd entries, which no pixel uses) come back as 0; everything else is exact.
  ASSERT_EQ(RunTool("dither " + input_ + " " + Out("d4.png") + " --method fs --bits 4 --quiet").exitCode, 0);
  Dib direct = Direct([](HGLOBAL s) { return DitherFS4(s, 4); });
  // The colour table follows the 40-byte header in four-byte entries, reserved byte last: entry 0
  // has it at offset 43, entry 15 at 103.
  for (uint32_t i = 0; i < 16; ++i) direct.bytes[40 + 4 * i + 3] = 0;
  EXPECT_EQ(ReadImageFile(Out("d4.png")).bytes, direct.bytes);
}

TEST_F(ToolTest, ConvertedImagesConvertBackWithoutNamingTheirModel) {
  ASSERT_EQ(RunTool("convert " + input_ + " " + Out("yuv.bmp") + " --to yuv --quiet").exitCode, 0);
  // There is no --from here: the BMP itself has to tell the tool that its pixels are YUV.
  Outcome back = RunTool("convert " + Out("yuv.bmp") + " " + Out("back.png") + " --to rgb --quiet");
  ASSERT_EQ(back.exitCode, 0) << back.output;
  Dib direct = Direct([](HGLOBAL s) {
    HGLOBAL yuv = ConvertDIBColorSpace(s, 1, 2, 0, nullptr);
    HGLOBAL rgb = ConvertDIBColorSpace(yuv, 2, 1, 0, nullptr);
    // Direct frees only the source and the returned block, so a block made in between must be
    // freed here.
    GlobalFree(yuv);
    return rgb;
  });
  EXPECT_EQ(ReadImageFile(Out("back.png")).bytes, direct.bytes);
  // A tagged image cannot be written as PNG.
  Outcome png = RunTool("convert " + input_ + " " + Out("yuv.png") + " --to yuv");
  EXPECT_NE(png.exitCode, 0);
  EXPECT_FALSE(fs::exists(Out("yuv.png")));
}

TEST_F(ToolTest, SplitThenMergeGivesTheSourceBack) {
  Outcome split = RunTool("split " + input_ + " " + Out("ch") + " --model rgb --quiet");
  ASSERT_EQ(split.exitCode, 0) << split.output;
  Outcome merge = RunTool("merge " + Out("ch-0-red.png") + " " + Out("ch-1-green.png") + " " +
                      Out("ch-2-blue.png") + " " + Out("merged.png") + " --quiet");
  ASSERT_EQ(merge.exitCode, 0) << merge.output;
  // Decoded pictures are compared, not files, since two PNG encodings of the same pixels can
  // differ.
  EXPECT_EQ(ReadImageFile(Out("merged.png")).bytes, ReadImageFile(input_).bytes);
}

TEST_F(ToolTest, OrderedDitheringReadsAGreyCopy) {
  Outcome o = RunTool("dither " + input_ + " " + Out("o.png") + " --method ordered --matrix 4 --quiet");
  ASSERT_EQ(o.exitCode, 0) << o.output;
  Dib out = ReadImageFile(Out("o.png"));
  EXPECT_EQ(out.bitCount(), 1);
}

TEST_F(ToolTest, FailuresNameTheStatusAndWriteNothing) {
  // Written as Lab so that the first case below can contradict it with --from yuv. That command
  // line is well formed and fails only in the conversion, hence exit 3 with a status; the other
  // two are usage errors and exit 2.
  ASSERT_EQ(RunTool("convert " + input_ + " " + Out("lab.bmp") + " --to lab --quiet").exitCode, 0);
  struct Failure {
    std::string args;
    int exitCode;
    std::string message;
    std::string output;
  };
  const Failure failures[] = {
      {"convert " + Out("lab.bmp") + " " + Out("c.bmp") + " --from yuv --to rgb", 3, "(status 2)", "c.bmp"},
      {"gamma " + input_ + " " + Out("g.png") + " --gamma 9", 2, "--gamma", "g.png"},
      {"dither " + input_ + " " + Out("b.png") + " --frobnicate", 2, "unknown option", "b.png"},
  };
  for (const auto& f : failures) {
    SCOPED_TRACE(f.args);
    Outcome o = RunTool(f.args);
    EXPECT_EQ(o.exitCode, f.exitCode) << o.output;
    EXPECT_NE(o.output.find(f.message), std::string::npos) << o.output;
    EXPECT_FALSE(fs::exists(Out(f.output)));
  }
  // Checked once after all the cases, as a temporary file left by any of them would still be in
  // the folder.
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

TEST_F(ToolTest, BadInputFilesAreRefused) {
  std::vector<uint8_t> bytes = FileBytes(input_);
  // The first third keeps the PNG signature, so this file is recognised as a PNG and must fail in
  // decoding. The unnamed stream closes at the end of the statement, which puts the bytes on disk
  // before the tool runs.
  std::ofstream(Out("cut.png"), std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size() / 3));
  std::ofstream(Out("text.bmp")) << "hello";
  for (const char* name : {"cut.png", "text.bmp", "absent.png"}) {
    SCOPED_TRACE(name);
    Outcome o = RunTool("desaturate " + Out(name) + " " + Out("r.png"));
    EXPECT_EQ(o.exitCode, 4) << o.output;
    EXPECT_FALSE(fs::exists(Out("r.png")));
  }
}

TEST_F(ToolTest, ContactSheetsAreWritten) {
  for (const char* method : {"dither", "models", "filters", "adjust"}) {
    SCOPED_TRACE(method);
    std::string out = Out(std::string("sheet-") + method + ".png");
    Outcome o = RunTool("sheet " + input_ + " " + out + " --method " + method);
    ASSERT_EQ(o.exitCode, 0) << o.output;
    Dib sheet = ReadImageFile(out);
    // The sheet is 24-bit for every method, even where the tiles come from 1-bit dithers.
    EXPECT_EQ(sheet.bitCount(), 24);
    EXPECT_GT(sheet.width(), 300);
  }
}

TEST_F(ToolTest, HelpListsEveryCommandAndTheRangesOfItsValues) {
  Outcome all = RunTool("--help");
  EXPECT_EQ(all.exitCode, 0);
  // The two leading spaces match the indent of the command list, so a name that appears only
  // inside a sentence does not count.
  for (const char* c : {"convert", "split", "merge", "brightness-contrast", "hue-saturation",
                        "cmyk-levels", "gamma", "desaturate", "replace-color", "filter", "dither",
                        "sheet", "pixel", "version"})
    EXPECT_NE(all.output.find(std::string("  ") + c), std::string::npos) << c;
  Outcome dither = RunTool("dither --help");
  EXPECT_NE(dither.output.find("0..6"), std::string::npos) << dither.output;
}

}  // namespace
}  // namespace rastello
