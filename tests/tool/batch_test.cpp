// The tool over many files at once (--out-dir): every result byte-equal to the
// same command run on the file alone, bad inputs reported and counted without
// stopping the others, existing outputs skipped unless --overwrite, and a signal
// stopping the batch with no unfinished file left.
#include <chrono>
#include <thread>

#include "image_io/raster.h"
#include "tool_fixture.h"

namespace rastello {
namespace {

class BatchTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    fs::create_directory(Out("in"));
    fs::create_directory(Out("out"));
    fs::create_directory(Out("single"));
    for (const char* name : {"chelsea.png", "coffee.png", "astronaut.png", "camera.png"}) {
      fs::copy_file(fs::path(RASTELLO_SAMPLES) / name, Out("in/") + name);
      photos_.push_back(Out("in/") + name);
    }
  }
  std::string Inputs(const std::vector<std::string>& names) const {
    std::string s;
    for (const auto& n : names) s += " " + n;
    return s;
  }
  std::vector<std::string> photos_;
};

TEST_F(BatchTest, ResultsEqualSingleRunsAndBadFilesAreCountedNotFatal) {
  WriteBytes(Out("in/broken.png"), {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0});
  WriteBytes(Out("in/notes.bmp"), {'n', 'o', 't', 'e', 's', ' ', 'o', 'n', ' ', 'a'});
  WriteBytes(Out("out/coffee-bw.png"), {'k', 'e', 'e', 'p'});  // exists: skipped
  std::vector<std::string> inputs = photos_;
  inputs.insert(inputs.begin() + 1, Out("in/broken.png"));
  inputs.push_back(Out("in/notes.bmp"));
  inputs.push_back(Out("in/absent.png"));
  Outcome o = RunTool("dither --method jjn --bits 4 --out-dir " + Out("out") +
                      " --suffix -bw --jobs 3" + Inputs(inputs));
  EXPECT_EQ(o.exitCode, 4) << o.output;  // the first failure's code: a file not read
  EXPECT_NE(o.output.find("3 done, 3 failed, 1 skipped"), std::string::npos) << o.output;
  for (const char* bad : {"broken.png", "notes.bmp", "absent.png"}) {
    EXPECT_NE(o.output.find(bad), std::string::npos) << bad << "\n" << o.output;
    std::string stem = std::string(bad).substr(0, std::string(bad).find('.'));
    EXPECT_FALSE(fs::exists(Out("out/" + stem + "-bw" + fs::path(bad).extension().string())));
  }
  EXPECT_EQ(FileBytes(Out("out/coffee-bw.png")), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
  for (const char* name : {"chelsea", "astronaut", "camera"}) {
    SCOPED_TRACE(name);
    std::string single = Out(std::string("single/") + name + ".png");
    ASSERT_EQ(RunTool("dither " + Out(std::string("in/") + name + ".png") + " " + single +
                      " --method jjn --bits 4 -q")
                  .exitCode,
              0);
    EXPECT_EQ(FileBytes(Out(std::string("out/") + name + "-bw.png")), FileBytes(single));
  }
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});

  // --overwrite replaces what exists; a suffix with an extension sets the format.
  // (camera.png is grey, which gamma does not take; the others are RGB.)
  const std::vector<std::string> colour(photos_.begin(), photos_.begin() + 3);
  Outcome again = RunTool("gamma --gamma=1.3 --out-dir " + Out("out") +
                          " --suffix .bmp --overwrite -q" + Inputs(colour));
  ASSERT_EQ(again.exitCode, 0) << again.output;
  for (const auto& photo : colour) {
    SCOPED_TRACE(photo);
    std::string out = Out("out/" + fs::path(photo).stem().string() + ".bmp");
    ASSERT_EQ(
        RunTool("gamma " + photo + " " + Out("single/g.bmp") + " --gamma 1.3 --overwrite=no -q")
            .exitCode,
        2);  // --overwrite belongs to the batch form only
    ASSERT_EQ(RunTool("gamma " + photo + " " + Out("single/g.bmp") + " --gamma 1.3 -q").exitCode,
              0);
    EXPECT_EQ(FileBytes(out), FileBytes(Out("single/g.bmp")));
  }
}

TEST_F(BatchTest, OnATerminalTheBatchDrawsOneProgressLine) {
  if (system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "no script(1)";
  std::string command = "script -qec '" + std::string(RASTELLO_TOOL) + " dither --out-dir " +
                        Out("out") + Inputs(photos_) + "' /dev/null";
  const auto [exitCode, output] = rxtest::RunCommand(command);
  ASSERT_EQ(exitCode, 0) << output;
  // The line is redrawn in place for each file, then replaced by the summary: one
  // line in all, and no "wrote" lines.
  for (const char* step : {"1/4 files", "2/4 files", "3/4 files", "4/4 files"})
    EXPECT_NE(output.find(std::string("\r") + "dither: " + step), std::string::npos) << step << "\n"
                                                                                     << output;
  EXPECT_EQ(output.find("wrote"), std::string::npos) << output;
  EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
  EXPECT_NE(output.find("4 done, 0 failed, 0 skipped"), std::string::npos) << output;
}

TEST_F(BatchTest, MistakesInTheBatchItselfAreUsageErrors) {
  fs::create_directory(Out("other"));
  fs::copy_file(photos_[0], Out("other/chelsea.png"));
  struct Bad {
    std::string args;
    int exitCode;
    std::string message;
  };
  const Bad cases[] = {
      // Two inputs with one output name.
      {"desaturate --out-dir " + Out("out") + " " + photos_[0] + " " + Out("other/chelsea.png"), 2,
       "also the output of"},
      {"split --out-dir " + Out("out") + " " + photos_[0], 2, "no --out-dir"},
      {"desaturate --jobs 2 " + photos_[0] + " " + Out("x.png"), 2, "need --out-dir"},
      {"desaturate --out-dir " + Out("out") + " --jobs 0 " + photos_[0], 2, "--jobs"},
      {"desaturate --out-dir " + Out("missing") + " " + photos_[0], 4, "No such file or directory"},
      {"desaturate --out-dir " + Out("out") + " --suffix .jpg2 " + photos_[0], 2, "must end in .bmp, .png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    Outcome o = RunTool(c.args);
    EXPECT_EQ(o.exitCode, c.exitCode) << o.output;
    EXPECT_NE(o.output.find(c.message), std::string::npos) << o.output;
  }
  // The duplicate's first input was still done.
  EXPECT_TRUE(fs::exists(Out("out/chelsea.png")));
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

// The command's options are the same for every file: a bad value is found once,
// before any file is started, and reported once with exit 2.
TEST_F(BatchTest, ABadOptionValueIsOneMessageBeforeAnyFile) {
  struct Bad {
    std::string options;
    std::string message;
  };
  const Bad cases[] = {
      {"gamma --gamma 9", "--gamma"},
      {"brightness-contrast --brightness 500", "--brightness"},
      {"hue-saturation --range 10,10", "--range"},
      {"replace-color --color 1,2,3 --tolerance 1,2", "--tolerance"},
      {"cmyk-levels --black -101", "--black"},
      {"dither --bits 2", "--bits"},
      {"filter --size 4", "--size must be 3, 5 or 7"},
      {"filter --kernel " + Out("missing.krn"), "No such file or directory"},
      {"convert --to nosuch", "unknown colour model"},
      {"convert --from yuv --to cmyk-ucr", "from rgb only"},
      {"sheet --method nosuch", "--method"},
      {"desaturate --strength 3", "--strength"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    Outcome o = RunTool(c.options + " --out-dir " + Out("out") + Inputs(photos_));
    EXPECT_EQ(o.exitCode, 2) << o.output;
    EXPECT_LT(o.output.find(c.message), o.output.find('\n')) << o.output;
    // The message and the usage line, nothing for any file.
    EXPECT_EQ(std::count(o.output.begin(), o.output.end(), '\n'), 2) << o.output;
    EXPECT_EQ(o.output.rfind("\nusage: rastello "), o.output.find('\n')) << o.output;
    EXPECT_EQ(o.output.find("done"), std::string::npos) << "no file was started: " << o.output;
    EXPECT_TRUE(fs::is_empty(Out("out")));
  }
}

TEST_F(BatchTest, ASignalStopsTheBatchWithNoUnfinishedFile) {
  // Twenty-four copies of a large picture: more work than two threads finish quickly.
  Dib big = MakeDib(4000, 3000, 24, 0);
  for (int32_t y = 0; y < big.height(); ++y)
    for (size_t x = 0; x < big.stride(); ++x) big.row(y)[x] = uint8_t((x * 5 + size_t(y)) & 0xFF);
  std::vector<std::string> args = {"gamma",    "--gamma", "1.2", "--out-dir",
                                   Out("out"), "--jobs",  "2"};
  WriteImageFile(Out("in/big0.bmp"), big);
  for (int i = 0; i < 24; ++i) {
    std::string name = Out("in/big" + std::to_string(i) + ".bmp");
    if (i) fs::copy_file(Out("in/big0.bmp"), name);
    args.push_back(name);
  }
  ASSERT_EQ(
      RunTool("gamma " + Out("in/big0.bmp") + " " + Out("single.bmp") + " --gamma 1.2 -q").exitCode,
      0);
  const std::vector<uint8_t> expected = FileBytes(Out("single.bmp"));
  for (int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(sig);
    for (const auto& e : fs::directory_iterator(Out("out"))) fs::remove(e.path());
    pid_t pid = SpawnTool(args, Out("log.txt"));
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    kill(pid, sig);
    int code = WaitExitCode(pid);
    std::vector<uint8_t> logBytes = FileBytes(Out("log.txt"));
    std::string log(logBytes.begin(), logBytes.end());
    EXPECT_EQ(code, 128 + sig) << log;
    EXPECT_NE(log.find("not done (interrupted)"), std::string::npos) << log;
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
    size_t written = 0;
    for (const auto& e : fs::directory_iterator(Out("out"))) {
      ++written;
      EXPECT_EQ(FileBytes(e.path()), expected) << e.path();  // whole, never cut short
    }
    EXPECT_LT(written, 24u);
  }
}

}  // namespace
}  // namespace rastello
