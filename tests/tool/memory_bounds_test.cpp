// The readers' memory follows what a file holds, not what its header claims:
// the tool is run as a child on hostile and very large files and its peak
// resident memory read back with wait4 (the kernel's own high-water mark).
//
// The small files are in data/ (made by a few lines of Python: a PNG signature
// and IHDR, then the chunk described). The large ones are generated here, so
// that the repository holds no megabytes of them.
#include <gtest/gtest.h>
#include <malloc.h>
#include <png.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <fcntl.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/sanitizers.h"

namespace {

namespace fs = std::filesystem;

struct ChildRun {
  int exitCode = -1;
  double peakMb = 0;
};

// Runs the tool with stdout and stderr to /dev/null; its peak RSS from wait4.
// fork rather than vfork or posix_spawn: the kernel folds the peak of the memory
// a child leaves at exec into its own, and a vforked child leaves the test's
// whole address space (with the peak of generating the files). A forked child
// leaves only a copy of what the test holds at that moment, which is small.
ChildRun RunTool(const std::vector<std::string>& args) {
  std::vector<std::string> all = {RASTELLO_TOOL};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  ChildRun run;
  malloc_trim(0);  // give back what generating the files took, so the copy is small
  pid_t pid = fork();
  if (pid < 0) return run;
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return run;
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.peakMb = double(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
  return run;
}

void Write(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

void PutChunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data) {
  auto be32 = [&](uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) png.push_back(static_cast<uint8_t>(v >> s));
  };
  be32(static_cast<uint32_t>(data.size()));
  size_t start = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), data.begin(), data.end());
  be32(static_cast<uint32_t>(crc32(0, png.data() + start, static_cast<uInt>(png.size() - start))));
}

std::vector<uint8_t> Deflate(const std::vector<uint8_t>& raw) {
  uLongf size = compressBound(raw.size());
  std::vector<uint8_t> out(size);
  EXPECT_EQ(compress2(out.data(), &size, raw.data(), raw.size(), 9), Z_OK);
  out.resize(size);
  return out;
}

// A grey 8-bit PNG of `side` x `side` whose pixels are all zero, compressed as
// far as deflate goes: about 1000 times smaller than the picture.
std::vector<uint8_t> GreyBomb(uint32_t side, const std::vector<std::vector<uint8_t>>& extraChunks = {}) {
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> ihdr = {uint8_t(side >> 24), uint8_t(side >> 16), uint8_t(side >> 8), uint8_t(side),
                               uint8_t(side >> 24), uint8_t(side >> 16), uint8_t(side >> 8), uint8_t(side),
                               8, 0, 0, 0, 0};
  PutChunk(png, "IHDR", ihdr);
  for (const auto& chunk : extraChunks) PutChunk(png, "zTXt", chunk);
  // Streamed through deflate a band of rows at a time: the raw picture is never held.
  z_stream z{};
  deflateInit(&z, 9);
  std::vector<uint8_t> band(size_t(side + 1) * 256, 0), out(1 << 20), idat;
  for (uint32_t y = 0; y < side; y += 256) {
    uint32_t rows = std::min(256u, side - y);
    z.next_in = band.data();
    z.avail_in = static_cast<uInt>(size_t(side + 1) * rows);
    int flush = y + rows >= side ? Z_FINISH : Z_NO_FLUSH;
    do {
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      deflate(&z, flush);
      idat.insert(idat.end(), out.data(), out.data() + (out.size() - z.avail_out));
    } while (z.avail_out == 0 || (flush == Z_FINISH && z.avail_in > 0));
  }
  deflateEnd(&z);
  PutChunk(png, "IDAT", idat);
  PutChunk(png, "IEND", {});
  return png;
}

class MemoryBounds : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("rastello-memory-" + std::to_string(getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  fs::path dir_;
};

// A refused or skipped file may add little to the tool's own footprint (the
// library, libpng, libjpeg, libtiff, and under a sanitizer its shadow memory and
// the quarantine of freed blocks), which is measured on a 16 x 16 picture.
bool Sanitized() { return rxtest::kUnderAddressSanitizer; }

class MemoryBudget : public MemoryBounds {
 protected:
  void SetUp() override {
    MemoryBounds::SetUp();
    Write(dir_ / "tiny.png", GreyBomb(16));
    ChildRun base = RunTool({"brightness-contrast", Path("tiny.png"), Path("tiny-out.png"), "--quiet"});
    ASSERT_EQ(base.exitCode, 0);
    budgetMb_ = base.peakMb + (Sanitized() ? 48 : 12);
  }
  double budgetMb_ = 0;
};

TEST_F(MemoryBudget, SmallFilesClaimingHugePicturesAreRefusedInAFewMegabytes) {
  // A JPEG and a TIFF claiming 60000 x 60000, built here: the frame header of a
  // JPEG, the first directory of a TIFF, no image data.
  std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xC0, 0, 11, 8, 0xEA, 0x60, 0xEA, 0x60, 1, 1, 0x11, 0,
                               0xFF, 0xDA, 0, 8, 1, 1, 0, 0, 63, 0, 0xFF, 0xD9};
  Write(dir_ / "claims.jpg", jpeg);
  std::vector<uint8_t> tiff = {'I', 'I', 42, 0, 8, 0, 0, 0, 4, 0};
  auto entry = [&](uint16_t tag, uint16_t type, uint32_t value) {
    uint8_t e[12] = {uint8_t(tag), uint8_t(tag >> 8), uint8_t(type), 0, 1, 0, 0, 0,
                     uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    tiff.insert(tiff.end(), e, e + 12);
  };
  entry(256, 4, 60000);  // width
  entry(257, 4, 60000);  // height
  entry(262, 3, 1);      // black is zero
  entry(273, 4, 8);      // strip offset
  tiff.insert(tiff.end(), 4, 0);
  Write(dir_ / "claims.tif", tiff);

  const std::string data = RX_TEST_DATA_DIR;
  for (const std::string& file : {data + "/ztxt-declares-2gb.png", data + "/header-16384-square.png",
                                  data + "/bmp-claims-100000-square.bmp", Path("claims.jpg"), Path("claims.tif")}) {
    SCOPED_TRACE(file);
    ChildRun run = RunTool({"convert", file, Path("out.png"), "--to", "rgb"});
    EXPECT_EQ(run.exitCode, 4);
    EXPECT_LT(run.peakMb, budgetMb_);
    EXPECT_FALSE(fs::exists(Path("out.png")));
    std::printf("%s: refused, peak %.1f MB (budget %.1f MB)\n", fs::path(file).filename().c_str(), run.peakMb,
                budgetMb_);
  }
}

TEST_F(MemoryBudget, TextChunksAreSkippedWithoutBeingKept) {
  // 300 zTXt chunks of 7.9 MB of text each (a 2.3 MB file): read and thrown
  // away unexpanded, the picture itself is 64 x 64.
  std::vector<uint8_t> text = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 0};
  std::vector<uint8_t> body = Deflate(std::vector<uint8_t>(7'900'000, 'x'));
  text.insert(text.end(), body.begin(), body.end());
  Write(dir_ / "text.png", GreyBomb(64, std::vector<std::vector<uint8_t>>(300, text)));
  ASSERT_GT(fs::file_size(dir_ / "text.png"), 2'000'000u);
  ChildRun run = RunTool({"brightness-contrast", Path("text.png"), Path("out.png"), "--brightness", "5", "--quiet"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_LT(run.peakMb, budgetMb_);
  std::printf("300 zTXt chunks: read, peak %.1f MB (budget %.1f MB)\n", run.peakMb, budgetMb_);
}

TEST_F(MemoryBounds, ADeflateBombIsProcessedWithinItsDecodedSize) {
  // 16000 x 16000 grey pixels (256 MB decoded) in a file of about a quarter of
  // a megabyte: a picture the file really holds, so it is read; the command
  // (8 bits in, 8 bits out) may take at most 2.5 times input plus output.
  Write(dir_ / "bomb.png", GreyBomb(16000));
  ASSERT_LT(fs::file_size(dir_ / "bomb.png"), 1'000'000u);
  const double decodedMb = 16000.0 * 16000.0 / (1024 * 1024);
  ChildRun run = RunTool({"brightness-contrast", Path("bomb.png"), Path("out.png"), "--contrast", "10", "--quiet"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_LT(run.peakMb, 2.5 * (decodedMb + decodedMb));
  std::printf("bomb: %.0f MB decoded, peak %.0f MB\n", decodedMb, run.peakMb);
}

// A result is encoded straight from the library's block, with the input freed
// first: a 12 MP 24-bit BMP to BMP holds no copy of the result beside its block
// and the file's bytes. Budgets in pictures' worth beyond the tool's footprint:
// gamma 3.5 for 3 (the source block, whose memory the library keeps for reuse, the result
// and the file; 4 while the result was copied out before encoding), a dither to
// 8 bits 2.5 (reading takes the file and the picture; its result is a third).
TEST_F(MemoryBudget, AResultIsWrittenFromItsBlockWithTheInputFreed) {
  if (Sanitized()) GTEST_SKIP() << "freed memory is held in quarantine under a sanitizer";
  const uint32_t width = 4000, height = 3000;
  const uint32_t stride = width * 3, image = stride * height;
  std::vector<uint8_t> bmp(54 + size_t(image));
  auto put32 = [&](size_t at, uint32_t v) { std::memcpy(bmp.data() + at, &v, 4); };
  bmp[0] = 'B';
  bmp[1] = 'M';
  put32(2, uint32_t(bmp.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, width);
  put32(22, height);
  bmp[26] = 1;
  bmp[28] = 24;
  put32(34, image);
  for (size_t i = 54; i < bmp.size(); ++i) bmp[i] = uint8_t(i * 7 >> 3);
  Write(dir_ / "big.bmp", bmp);
  bmp = {};
  const double pictureMb = double(image) / (1024 * 1024);
  struct Case {
    std::vector<std::string> args;
    double pictures;
  };
  const Case cases[] = {
      {{"gamma", Path("big.bmp"), Path("out.bmp"), "--gamma", "1.3", "--quiet"}, 3.5},
      {{"dither", Path("big.bmp"), Path("out.bmp"), "--bits", "8", "--quiet"}, 2.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    fs::remove(Path("out.bmp"));
    ChildRun run = RunTool(c.args);
    ASSERT_EQ(run.exitCode, 0);
    const double budget = budgetMb_ + c.pictures * pictureMb;
    std::printf("%s: %.0f MB picture, peak %.0f MB (budget %.0f MB)\n", c.args[0].c_str(), pictureMb,
                run.peakMb, budget);
    EXPECT_LT(run.peakMb, budget);
  }
}

}  // namespace
