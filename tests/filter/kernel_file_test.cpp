// Kernel files: the exact byte count a kernel size asks for, read in the list's
// order; short and missing files; names with non-ASCII characters through both
// the UTF-16 and the 8-bit forms.
#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "convolution_calls.h"
#include "filter_cases.h"
#include "reference.h"
#include "test_dib.h"

namespace filter_test {
namespace {

namespace fs = std::filesystem;

class KernelFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // A folder of its own: ctest runs the cases as parallel processes, and other
    // builds' runs may share the temporary folder.
    dir_ = fs::temp_directory_path() /
           ("rastellox-kernels-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
            "-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Writes little-endian 16-bit values, then any extra bytes.
  fs::path Write(const std::u8string& name, const std::vector<short>& values,
                 const std::vector<uint8_t>& extra = {}) {
    const fs::path path = dir_ / fs::path(name);
    std::ofstream out(path, std::ios::binary);
    for (short v : values) {
      const auto u = static_cast<uint16_t>(v);
      out.put(static_cast<char>(u & 0xFF));
      out.put(static_cast<char>(u >> 8));
    }
    for (uint8_t b : extra) out.put(static_cast<char>(b));
    return path;
  }

  // Runs kind 2 through the UTF-16 form.
  Filtered RunFile(const rxtest::Image& image, const fs::path& path, WORD size,
                   UINT greyMode = 0) {
    Request r;
    r.kind = 2;
    r.size = size;
    r.hasFile = true;
    r.file = path.u16string();
    r.greyMode = greyMode;
    return RunFilter(image, r);
  }

  fs::path dir_;
};

// A 20-byte 3 × 3 file and a 52-byte 5 × 5 file: coefficients in list order, the
// last two bytes the divisor. Compared with the definition directly.
TEST_F(KernelFiles, ExactFilesFilterAsTheirLists) {
  std::mt19937 rng(77);
  const rxtest::Image image = rxtest::RandomImage(11, 9, 24, 31);
  for (int size : {3, 5}) {
    for (int divisor : {0, 3, -4}) {
      SCOPED_TRACE(testing::Message() << "size " << size << ", divisor " << divisor);
      const std::vector<short> list = RandomKernel(size, divisor, rng);
      const fs::path path = Write(u8"k.krn", list);
      ASSERT_EQ(fs::file_size(path), size == 3 ? 20u : 52u);
      const Filtered out = RunFile(image, path, static_cast<WORD>(size), 1);
      ASSERT_EQ(out.status, 0u);
      EXPECT_EQ(filter_ref::FirstDifference(
                    ExpectedNewBlock(image, filter_ref::FromList(AsInts(list), size, divisor), 1),
                    out.image),
                "");
    }
  }
}

// Nothing in a file says its size: bytes after the divisor are never read, and a
// 5 × 5 file read at size 3 gives its first nine values as coefficients and the
// tenth as the divisor.
TEST_F(KernelFiles, OnlyTheRequestedBytesAreRead) {
  const rxtest::Image image = rxtest::RandomImage(8, 6, 24, 32);
  std::mt19937 rng(78);
  const std::vector<short> list3 = RandomKernel(3, 2, rng);
  const Filtered exact = RunFile(image, Write(u8"exact", list3), 3);
  const Filtered longer = RunFile(image, Write(u8"longer", list3, {0xFF, 0x7F, 1, 2, 3}), 3);
  ASSERT_EQ(exact.status, 0u);
  ASSERT_EQ(longer.status, 0u);
  EXPECT_EQ(longer.image.rows, exact.image.rows);

  std::vector<short> list5 = RandomKernel(5, 0, rng);
  list5[9] = 5;  // read as the divisor at size 3
  const Filtered asThree = RunFile(image, Write(u8"five", list5), 3);
  ASSERT_EQ(asThree.status, 0u);
  const std::vector<int> firstNine(list5.begin(), list5.begin() + 9);
  EXPECT_EQ(filter_ref::FirstDifference(
                ExpectedNewBlock(image, filter_ref::FromList(firstNine, 3, 5), 0), asThree.image),
            "");
}

TEST_F(KernelFiles, ShortMissingAndOutOfLimitFilesAreRefused) {
  const rxtest::Image image = rxtest::RandomImage(4, 4, 24, 33);
  std::vector<short> nine(9, 1);  // 18 bytes: the divisor missing
  struct Case {
    const char* name;
    fs::path path;
    WORD size;
  } cases[] = {
      {"19 bytes at size 3", Write(u8"short19", nine, {9}), 3},
      {"18 bytes at size 3", Write(u8"short18", nine), 3},
      {"empty", Write(u8"empty", {}), 3},
      {"20 bytes at size 5", Write(u8"short52", std::vector<short>(10, 1)), 5},
      {"missing", dir_ / "no-such-kernel", 3},
      {"a directory", dir_, 3},
      {"coefficient 128", Write(u8"big", {0, 0, 0, 0, 128, 0, 0, 0, 0, 1}), 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Filtered out = RunFile(image, c.path, c.size);
    EXPECT_FALSE(out.returned);
    EXPECT_EQ(out.status, 8u);
  }
}

// A name with non-ASCII characters through the UTF-16 form, and through the
// 8-bit form in the system's 8-bit encoding: UTF-8 (a UTF-8 locale) on Linux,
// the ANSI code page on Windows (whose characters the name keeps to there).
TEST_F(KernelFiles, NonAsciiNamesThroughBothForms) {
#ifdef _WIN32
  const std::u8string name = u8"Kern-\u00e9t\u00e9-\u00fc.krn";
#else
  const std::u8string name = u8"Kern-\u00e9t\u00e9-\u03a9-\u65e5\u672c-\U0001F600.krn";
#endif
  const std::vector<short> list = {0, -1, 0, -1, 5, -1, 0, -1, 0, 1};
  const fs::path path = Write(name, list);
  const rxtest::Image image = rxtest::RandomImage(6, 5, 24, 34);
  const rxtest::Image expected =
      ExpectedNewBlock(image, filter_ref::FromList(AsInts(list), 3, 1), 0);

  const Filtered wide = RunFile(image, path, 3);
  ASSERT_EQ(wide.status, 0u);
  EXPECT_EQ(filter_ref::FirstDifference(expected, wide.image), "");

#ifdef _WIN32
  const std::wstring widePath = path.wstring();
  char narrowPath[1024] = {};
  ASSERT_GT(WideCharToMultiByte(CP_ACP, 0, widePath.c_str(), -1, narrowPath, sizeof narrowPath,
                                nullptr, nullptr),
            0);
  const std::string narrowName = narrowPath;
  const std::string saved;
#else
  const char* previous = std::setlocale(LC_ALL, nullptr);
  const std::string saved = previous ? previous : "C";
  ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr) << "no UTF-8 locale";
  const std::u8string full = path.u8string();
  const std::string narrowName(full.begin(), full.end());
#endif
  HGLOBAL source = rxtest::MakeDib(image);
  UINT status = 99;
  HGLOBAL narrow =
      ColorConvolutionA(source, 1, 0, 2, 3, narrowName.c_str(), nullptr, &status, 0, nullptr);
  // The same name with its last character dropped names no file.
  const std::string missing = narrowName.substr(0, narrowName.size() - 1);
  UINT missingStatus = 99;
  HGLOBAL none =
      ColorConvolutionA(source, 1, 0, 2, 3, missing.c_str(), nullptr, &missingStatus, 0, nullptr);
#ifndef _WIN32
  std::setlocale(LC_ALL, saved.c_str());
#endif
  ASSERT_NE(narrow, nullptr);
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(filter_ref::FirstDifference(expected, rxtest::ReadDib(narrow)), "");
  GlobalFree(narrow);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(missingStatus, 8u);
  GlobalFree(source);
}

}  // namespace
}  // namespace filter_test
