// The tool's promises about files and stopping: an input is never the output
// unless --in-place, inputs that are not picture files and outputs that cannot be
// written are refused before any work with the system's reason, option values the
// library would refuse are usage errors, and a signal in any phase removes the
// unfinished output and exits 128 + the signal.
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "cli/interrupt.h"
#include "image_io/raster.h"
#include "tool_fixture.h"
#include "tests/support/sanitizers.h"

namespace rastello {
namespace {

TEST_F(ToolTest, TheInputIsNeverTheOutputUnlessInPlace) {
  fs::create_symlink(input_, Out("link.png"));
  fs::create_hard_link(input_, Out("hard.png"));
  for (const char* out : {"in.png", "link.png", "hard.png"}) {
    SCOPED_TRACE(out);
    Outcome o = RunTool("desaturate " + input_ + " " + Out(out));
    EXPECT_EQ(o.exitCode, 2) << o.output;
    EXPECT_NE(o.output.find("--in-place"), std::string::npos) << o.output;
  }
  // The same through a relative name and the other way round (input named by the link).
  Outcome reverse = RunTool("gamma " + Out("link.png") + " " + input_ + " --gamma 1.3");
  EXPECT_EQ(reverse.exitCode, 2) << reverse.output;
  EXPECT_EQ(FileBytes(input_), inputBytes_);

  // With --in-place the file is replaced by the result, whole.
  fs::copy_file(input_, Out("copy.png"));
  Outcome inPlace =
      RunTool("desaturate " + Out("copy.png") + " " + Out("copy.png") + " --in-place -q");
  ASSERT_EQ(inPlace.exitCode, 0) << inPlace.output;
  EXPECT_EQ(ReadImageFile(Out("copy.png")).bytes,
            Direct([](HGLOBAL s) { return Desaturate(s, 0, nullptr); }).bytes);
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

TEST_F(ToolTest, InputsThatAreNotPictureFilesAreRefusedBeforeTheyAreRead) {
  fs::create_directory(Out("folder.png"));
  WriteBytes(Out("empty.png"), {});
  WriteBytes(Out("text.png"), {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'});
  struct Refusal {
    std::string input;
    std::string message;
  };
  // /dev/zero would fill memory if it were read before its kind is looked at.
  const Refusal refusals[] = {
      {Out("folder.png"), "is a folder"},
      {"/dev/zero", "is a device"},
      {Out("empty.png"), "is empty"},
      {Out("text.png"), "not a BMP, PNG, JPEG or TIFF file"},
      {Out("absent.png"), "No such file or directory"},
  };
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.input);
    Outcome o = RunTool("desaturate " + r.input + " " + Out("r.png"));
    EXPECT_EQ(o.exitCode, 4) << o.output;
    EXPECT_NE(o.output.find(r.message), std::string::npos) << o.output;
    EXPECT_EQ(std::count(o.output.begin(), o.output.end(), '\n'), 1) << o.output;
    EXPECT_FALSE(fs::exists(Out("r.png")));
  }
}

TEST_F(ToolTest, OutputsThatCannotBeWrittenAreFoundBeforeTheWork) {
  fs::create_directory(Out("taken.png"));
  struct Refusal {
    std::string output;
    int exitCode;
    std::string message;
  };
  const Refusal refusals[] = {
      {Out("missing/out.png"), 4, "No such file or directory"},
      {Out("taken.png"), 4, "it is a folder"},
      {Out("in.png/out.png"), 4, "is not a folder"},
      {Out("out.jpg2"), 2, "must end in .bmp, .png"},
      {Out("noextension"), 2, "must end in .bmp, .png"},
  };
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.output);
    Outcome o = RunTool("dither " + input_ + " " + r.output);
    EXPECT_EQ(o.exitCode, r.exitCode) << o.output;
    EXPECT_NE(o.output.find(r.message), std::string::npos) << o.output;
  }
  EXPECT_TRUE(fs::is_directory(Out("taken.png")));
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

TEST_F(ToolTest, OptionValuesTheLibraryWouldRefuseAreUsageErrors) {
  std::vector<uint8_t> shortKernel(10, 0);  // a 3x3 kernel file needs 20 bytes
  WriteBytes(Out("short.krn"), shortKernel);
  std::vector<uint8_t> heavyKernel(20, 0);  // 3x3 of 100, sums to 900
  for (int i = 0; i < 9; ++i) heavyKernel[size_t(2 * i)] = 100;
  WriteBytes(Out("heavy.krn"), heavyKernel);
  struct Bad {
    std::string args;
    std::string message;
  };
  const Bad cases[] = {
      {"hue-saturation IN OUT --range 10,10", "--range"},
      {"filter IN OUT --size 4", "--size must be 3, 5 or 7"},
      {"filter IN OUT --size 6 --kind average", "--size must be 3, 5 or 7"},
      {"filter IN OUT --kind blur --size 7", "--size 7"},
      {"filter IN OUT --kernel /missing.krn", "No such file or directory"},
      {"filter IN OUT --kernel " + Out("short.krn"), "holds 10 bytes"},
      {"filter IN OUT --kernel " + Out("heavy.krn"), "sum to 900"},
      {"filter IN OUT --coefficients 100,100,0,0,0,0,0,0,0", "sum to 200"},
      {"filter IN OUT --coefficients 0,-100,0,-100,0,0,0,0,0", "sum to -200"},
      {"dither IN OUT --bits 2", "--bits"},
      {"dither IN OUT --method ordered --bits 4", "1-bit"},
      {"convert IN OUT --to hsv", ".bmp name"},
      {"convert IN out.bmp --from cmyk-ucr --to rgb", "never from"},
      {"convert IN out.bmp --from yuv --to cmyk-ucr", "from rgb only"},
  };
  for (const auto& c : cases) {
    std::string args = c.args;
    args.replace(args.find("IN"), 2, input_);
    if (args.find(" OUT") != std::string::npos)
      args.replace(args.find(" OUT"), 4, " " + Out("o.png"));
    if (args.find(" out.bmp") != std::string::npos)
      args.replace(args.find(" out.bmp"), 8, " " + Out("o.bmp"));
    SCOPED_TRACE(args);
    Outcome o = RunTool(args);
    EXPECT_EQ(o.exitCode, 2) << o.output;
    EXPECT_NE(o.output.find(c.message), std::string::npos) << o.output;
    EXPECT_EQ(o.output.find("status"), std::string::npos) << o.output;
    EXPECT_FALSE(fs::exists(Out("o.png")));
    EXPECT_FALSE(fs::exists(Out("o.bmp")));
  }
}

TEST_F(ToolTest, DefaultsAreTheOnesHelpNames) {
  // filter: average, size 3, grey average.
  Outcome help = RunTool("filter --help");
  EXPECT_NE(help.output.find("default average"), std::string::npos) << help.output;
  ASSERT_EQ(RunTool("filter " + input_ + " " + Out("f.png") + " -q").exitCode, 0);
  EXPECT_EQ(ReadImageFile(Out("f.png")).bytes,
            Direct([](HGLOBAL s) {
              UINT status = 0;
              return ColorConvolutionW(s, 1, 0, 3, 3, nullptr, nullptr, &status, 0, nullptr);
            }).bytes);
  // dither: fs to 1 bit.
  ASSERT_EQ(RunTool("dither " + input_ + " " + Out("d.png") + " -q").exitCode, 0);
  EXPECT_EQ(ReadImageFile(Out("d.png")).bytes,
            Direct([](HGLOBAL s) { return DitherFS4(s, 1); }).bytes);
}

TEST_F(ToolTest, CmykChannelsSplitAndMergeInOneOrder) {
  ASSERT_EQ(RunTool("split " + input_ + " " + Out("k") + " --model cmyk -q").exitCode, 0);
  std::string merge = "merge";
  for (const char* n : {"0-cyan", "1-magenta", "2-yellow", "3-black"})
    merge += " " + Out(std::string("k-") + n + ".png");
  Outcome o = RunTool(merge + " " + Out("merged.png") + " --model cmyk -q");
  ASSERT_EQ(o.exitCode, 0) << o.output;
  // Through the model and back, as the library's own conversions do it.
  Dib roundTrip = Direct([](HGLOBAL s) {
    HGLOBAL there = ConvertDIBColorSpace(s, 1, 4, 0, nullptr);
    HGLOBAL back = ConvertDIBColorSpace(there, 4, 1, 0, nullptr);
    GlobalFree(there);
    return back;
  });
  EXPECT_EQ(ReadImageFile(Out("merged.png")).bytes, roundTrip.bytes);
  // Each file holds the ink its name says: the cyan file is the cyan byte of
  // every pixel converted alone, and likewise the black one.
  Dib source = ReadImageFile(input_);
  Dib cyan = ReadImageFile(Out("k-0-cyan.png"));
  Dib black = ReadImageFile(Out("k-3-black.png"));
  for (int32_t y = 0; y < source.height(); y += 37) {
    for (int32_t x = 0; x < source.width(); x += 41) {
      const uint8_t* bgr = source.row(y) + size_t(x) * 3;
      const BYTE rgb[3] = {bgr[2], bgr[1], bgr[0]};
      DWORD cmyk = RGBtoCMYK(rgb);  // C in the low byte, then M, Y, K
      ASSERT_EQ(cyan.row(y)[x], cmyk & 0xFF) << x << "," << y;
      ASSERT_EQ(black.row(y)[x], cmyk >> 24) << x << "," << y;
    }
  }
}

TEST_F(ToolTest, UnderColourRemovalIsNotReadBackAsPlainCmyk) {
  ASSERT_EQ(RunTool("convert " + input_ + " " + Out("ucr.bmp") + " --to cmyk-ucr -q").exitCode, 0);
  EXPECT_EQ(ReadImageFile(Out("ucr.bmp")).bytes,
            Direct([](HGLOBAL s) { return ConvertDIBColorSpace(s, 1, 10, 0, nullptr); }).bytes);
  // The library has no conversion back from it: the tool refuses rather than reading it
  // as plain CMYK, which gave a near-negative picture and exit 0.
  for (const char* to : {"rgb", "hsv"}) {
    SCOPED_TRACE(to);
    Outcome back = RunTool("convert " + Out("ucr.bmp") + " " + Out("back.bmp") + " --to " + to);
    EXPECT_EQ(back.exitCode, 2) << back.output;
    EXPECT_NE(back.output.find("under-colour removal"), std::string::npos) << back.output;
    EXPECT_FALSE(fs::exists(Out("back.bmp")));
  }
  // Made from anything but RGB, the library writes only part of each pixel: a
  // tagged source is refused like a named one, before anything is written.
  ASSERT_EQ(RunTool("convert " + input_ + " " + Out("yuv.bmp") + " --to yuv -q").exitCode, 0);
  Outcome fromYuv = RunTool("convert " + Out("yuv.bmp") + " " + Out("yuv-ucr.bmp") + " --to cmyk-ucr");
  EXPECT_EQ(fromYuv.exitCode, 2) << fromYuv.output;
  EXPECT_NE(fromYuv.output.find("from rgb only"), std::string::npos) << fromYuv.output;
  EXPECT_FALSE(fs::exists(Out("yuv-ucr.bmp")));
  // Plain CMYK still converts back.
  ASSERT_EQ(RunTool("convert " + input_ + " " + Out("cmyk.bmp") + " --to cmyk -q").exitCode, 0);
  ASSERT_EQ(
      RunTool("convert " + Out("cmyk.bmp") + " " + Out("cmyk-back.png") + " --to rgb -q").exitCode,
      0);
  EXPECT_EQ(ReadImageFile(Out("cmyk-back.png")).bytes,
            Direct([](HGLOBAL s) {
              HGLOBAL c = ConvertDIBColorSpace(s, 1, 4, 0, nullptr);
              HGLOBAL rgb = ConvertDIBColorSpace(c, 4, 1, 0, nullptr);
              GlobalFree(c);
              return rgb;
            }).bytes);
}

TEST_F(ToolTest, NoFailureReportsStatusZero) {
  // Channels of different sizes: the merge fails without a status of its own.
  ASSERT_EQ(RunTool("split " + input_ + " " + Out("a") + " -q").exitCode, 0);
  Dib small = MakeDib(4, 4, 8, 256);
  WriteImageFile(Out("small.bmp"), small);
  Outcome o = RunTool("merge " + Out("a-0-red.png") + " " + Out("a-1-green.png") + " " +
                      Out("small.bmp") + " " + Out("m.png"));
  EXPECT_EQ(o.exitCode, 3) << o.output;
  EXPECT_EQ(o.output.find("status 0"), std::string::npos) << o.output;
  EXPECT_NE(o.output.find("merge: "), std::string::npos) << o.output;
  EXPECT_FALSE(fs::exists(Out("m.png")));
}

// A picture large enough that every phase takes a while (72 MB of 24-bit rows).
void WriteLargePicture(const std::string& path) {
  Dib big = MakeDib(6000, 4000, 24, 0);
  for (int32_t y = 0; y < big.height(); ++y) {
    uint8_t* row = big.row(y);
    for (size_t x = 0; x < big.stride(); ++x) row[x] = uint8_t((x * 7 + size_t(y) * 3) & 0xFF);
  }
  WriteImageFile(path, big);
}

TEST_F(ToolTest, OnATerminalEveryPhaseShowsProgress) {
  if (system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "no script(1)";
  WriteLargePicture(Out("big.bmp"));
  std::string command = "script -qec '" + std::string(RASTELLO_TOOL) + " gamma " + Out("big.bmp") +
                        " " + Out("out.png") + " --gamma 1.2' /dev/null";
  const auto [exitCode, output] = rxtest::RunCommand(command);
  ASSERT_EQ(exitCode, 0) << output;
  // The file layer's reading and writing, the codecs' decoding and encoding, and the
  // operation itself through the library's progress dialog.
  for (const char* phase :
       {"gamma reading [", "gamma decoding [", "gamma [", "gamma encoding [", "gamma writing ["})
    EXPECT_NE(output.find(phase), std::string::npos) << phase;
  EXPECT_NE(output.find("wrote " + Out("out.png")), std::string::npos);
}

TEST_F(ToolTest, RunningOutOfMemoryIsOneLineAndExitFour) {
#if RX_TEST_UNDER_ASAN || RX_TEST_UNDER_TSAN
  GTEST_SKIP() << "sanitizers reserve more address space than the limit allows";
#else
  WriteLargePicture(Out("big.bmp"));
  Outcome o = RunTool("gamma " + Out("big.bmp") + " " + Out("out.png") + " --gamma 1.2");
  // 200 MB of address space: enough to start, not for the 72 MB picture three times over.
  std::string command = "sh -c 'ulimit -v 200000; exec " + std::string(RASTELLO_TOOL) + " gamma " +
                        Out("big.bmp") + " " + Out("small.png") + " --gamma 1.2' 2>&1";
  const auto [exitCode, output] = rxtest::RunCommand(command);
  EXPECT_EQ(exitCode, 4) << output;
  EXPECT_EQ(output, "rastello gamma: out of memory\n");
  EXPECT_FALSE(fs::exists(Out("small.png")));
  EXPECT_EQ(o.exitCode, 0) << "without the limit the same run succeeds: " << o.output;
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
#endif
}

TEST_F(ToolTest, ASignalInAnyPhaseLeavesNoOutputAndExitsWithTheSignal) {
  WriteLargePicture(Out("big.bmp"));
  // A user's file with the old temporary name, and an existing output: both untouched.
  WriteBytes(Out("out.png.partial"), {'m', 'i', 'n', 'e'});
  WriteBytes(Out("out.png"), {'o', 'l', 'd'});
  const int signals[] = {SIGINT, SIGTERM, SIGHUP};
  // The delays reach into reading, decoding, the operation, encoding and writing; the
  // first is early enough to stop every run, the last may come after it finished.
  const int delaysMs[] = {20, 150, 300, 500, 800, 1200};
  int interrupted = 0;
  for (int sig : signals) {
    for (int delay : delaysMs) {
      SCOPED_TRACE("signal " + std::to_string(sig) + " after " + std::to_string(delay) + " ms");
      pid_t pid =
          SpawnTool({"gamma", Out("big.bmp"), Out("out.png"), "--gamma", "1.4"}, Out("log.txt"));
      std::this_thread::sleep_for(std::chrono::milliseconds(delay));
      kill(pid, sig);
      int code = WaitExitCode(pid);
      std::vector<uint8_t> log = FileBytes(Out("log.txt"));
      std::string text(log.begin(), log.end());
      EXPECT_EQ(Leftovers(), std::vector<std::string>{});
      EXPECT_EQ(FileBytes(Out("out.png.partial")), (std::vector<uint8_t>{'m', 'i', 'n', 'e'}));
      if (code == -1) {
        // Killed before its handlers were installed (a slow start): nothing was begun.
        EXPECT_EQ(FileBytes(Out("out.png")), (std::vector<uint8_t>{'o', 'l', 'd'}));
      } else if (code == 128 + sig) {
        ++interrupted;
        EXPECT_EQ(FileBytes(Out("out.png")), (std::vector<uint8_t>{'o', 'l', 'd'})) << text;
        EXPECT_NE(text.find("stopped by signal"), std::string::npos) << text;
      } else {
        // Finished before the signal: the output is complete.
        EXPECT_EQ(code, 0) << text;
        EXPECT_EQ(ReadImageFile(Out("out.png")).width(), 6000);
        WriteBytes(Out("out.png"), {'o', 'l', 'd'});
      }
    }
  }
  EXPECT_GE(interrupted, 3) << "no run was stopped by its signal";
}

TEST_F(ToolTest, ASecondSignalStopsAtOnceAndStillRemovesTheTemporaryFile) {
  WriteLargePicture(Out("big.bmp"));
  WriteBytes(Out("out.png"), {'o', 'l', 'd'});
  int stopped = 0;
  for (int delay : {100, 250, 400, 600, 900}) {
    SCOPED_TRACE(delay);
    pid_t pid =
        SpawnTool({"gamma", Out("big.bmp"), Out("out.png"), "--gamma", "1.4"}, Out("log.txt"));
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    // Two presses of Ctrl-C, far enough apart to be two signals rather than one: the
    // second usually comes while the first is still being acted on, and ends the run
    // from the handler.
    kill(pid, SIGINT);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    kill(pid, SIGINT);
    int code = WaitExitCode(pid);
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
    if (code == 130) {
      ++stopped;
      EXPECT_EQ(FileBytes(Out("out.png")), (std::vector<uint8_t>{'o', 'l', 'd'}));
    } else if (code == 0) {
      EXPECT_EQ(ReadImageFile(Out("out.png")).width(), 6000);
      WriteBytes(Out("out.png"), {'o', 'l', 'd'});
    } else {
      EXPECT_EQ(code, -1) << "only a start too slow to have its handlers may end otherwise";
    }
  }
  EXPECT_GE(stopped, 1);
}

// The commit decided in-process, where the order of signal and rename is chosen
// rather than timed (each case runs in a child process, as the handler exits).
// A signal is either before the commit (refused, the output untouched, 130) or
// after it (the output complete, 0); a second signal during a commit is held
// until the files are in place.
TEST_F(ToolTest, ASignalIsEitherBeforeTheCommitOrAfterIt) {
  const std::vector<uint8_t> fresh{'n', 'e', 'w'};
  WriteBytes(Out("out.bmp"), {'o', 'l', 'd'});
  // Before: nothing is renamed, the temporary file is gone, the signal is reported.
  EXPECT_EXIT(
      {
        OnInterrupt(kSignalInterrupt);
        try {
          WriteFileAtomically(Out("out.bmp"), fresh);
        } catch (const InterruptedBySignal& e) {
          std::_Exit(e.signal == kSignalInterrupt ? 42 : 1);
        }
        std::_Exit(1);
      },
      ::testing::ExitedWithCode(42), "");
  EXPECT_EQ(FileBytes(Out("out.bmp")), (std::vector<uint8_t>{'o', 'l', 'd'}));
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});

  // Two signals during a single run's commit: held, then the run ends with 0 and the
  // file that was renamed meanwhile stays.
  EXPECT_EXIT(
      {
        SetCommitEndsRun(true);
        {
          CommitSection commit;
          OnInterrupt(kSignalInterrupt);
          OnInterrupt(kSignalInterrupt);
          WriteBytes(Out("renamed.bmp"), fresh);  // still running
          commit.Succeeded();
        }
        std::_Exit(1);  // the held second signal ends the run at the commit's end
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(FileBytes(Out("renamed.bmp")), fresh);

  // After a single run's commit: the first signal changes nothing, a second ends it with 0.
  EXPECT_EXIT(
      {
        SetCommitEndsRun(true);
        {
          CommitSection commit;
          commit.Succeeded();
        }
        OnInterrupt(kSignalTerminate);
        if (PendingSignal() != kSignalTerminate) std::_Exit(1);
        OnInterrupt(kSignalTerminate);
        std::_Exit(1);
      },
      ::testing::ExitedWithCode(0), "");

  // A commit that failed, or one of a batch, settles nothing: the second signal,
  // held until the commit ends, removes the temporary files and exits 128 + signal.
  for (bool endsRun : {true, false}) {
    SCOPED_TRACE(endsRun);
    WriteBytes(Out(".x.rastello-held"), fresh);
    EXPECT_EXIT(
        {
          SetCommitEndsRun(endsRun);
          RegisterTemporaryFile(Out(".x.rastello-held").c_str());
          {
            CommitSection commit;
            if (!endsRun) commit.Succeeded();
            OnInterrupt(kSignalInterrupt);
            OnInterrupt(kSignalInterrupt);
            if (!fs::exists(Out(".x.rastello-held"))) std::_Exit(1);
          }
          std::_Exit(1);
        },
        ::testing::ExitedWithCode(130), "");
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
  }
}

// split's channel files are put in place together: a run stopped by its signal
// leaves none of them, a finished one all of them.
TEST_F(ToolTest, ASignalLeavesAllOfSplitsChannelsOrNone) {
  WriteLargePicture(Out("big.bmp"));
  const char* channels[] = {"k-0-red.png", "k-1-green.png", "k-2-blue.png"};
  int interrupted = 0, finished = 0;
  for (int delay : {50, 200, 400, 700, 1000, 1400, 2000, 3000}) {
    SCOPED_TRACE(delay);
    for (const char* c : channels) fs::remove(Out(c));
    pid_t pid = SpawnTool({"split", Out("big.bmp"), Out("k")}, Out("log.txt"));
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    kill(pid, SIGINT);
    int code = WaitExitCode(pid);
    std::vector<uint8_t> log = FileBytes(Out("log.txt"));
    std::string text(log.begin(), log.end());
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
    int present = 0;
    for (const char* c : channels) present += fs::exists(Out(c)) ? 1 : 0;
    if (code == 130) {
      ++interrupted;
      EXPECT_EQ(present, 0) << text;
    } else if (code != -1) {
      ++finished;
      EXPECT_EQ(code, 0) << text;
      EXPECT_EQ(present, 3) << text;
      for (const char* c : channels) EXPECT_EQ(ReadImageFile(Out(c)).width(), 6000) << c;
    }
  }
  EXPECT_GE(interrupted, 1) << "no run was stopped by its signal";
}

}  // namespace
}  // namespace rastello
