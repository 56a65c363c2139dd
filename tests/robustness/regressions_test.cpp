// Faults the fuzzers and the malformed-input table found, each as the smallest
// case that shows it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "test_dib.h"

namespace {

uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

// A new convolution result holds the source's 40-byte header and the filtered
// rows right after it, but no colour table. When the source is a 24-bit image
// whose biClrUsed announces one (a legal, if rare, optimisation palette), a
// header copied as it stands still announced it: it then described 40 + table +
// rows bytes in a block of 40 + rows, and a caller who looked for the rows after
// the table read past the end of the block. The result's biClrUsed is now 0;
// every other header field is the source's, and the rows are those the filter
// wrote (found by fuzz_filter; corpus file filter/new-result-header-with-table).
TEST(ConvolutionResults, HeaderOfANewResultFitsItsBlock) {
  rxtest::Image image = rxtest::RandomImage(5, 3, 24, 1);
  image.clrUsed = 5;
  image.colorTable.assign(5 * 4, 0x40);
  HGLOBAL source = rxtest::MakeDib(image);
  const std::vector<uint8_t> before = rxtest::BlockBytes(source);
  // The same call in place shows the rows the filter makes from these bytes.
  HGLOBAL inPlace = rxtest::MakeDib(image);
  UINT status = 99;
  ASSERT_EQ(ColorConvolutionW(inPlace, 0, 1, 3, 3, nullptr, nullptr, &status, 0, nullptr), inPlace);
  const std::vector<uint8_t> filtered = rxtest::BlockBytes(inPlace);

  status = 99;
  HGLOBAL result = ColorConvolutionW(source, 1, 1, 3, 3, nullptr, nullptr, &status, 0, nullptr);
  ASSERT_NE(result, nullptr);
  ASSERT_EQ(status, 0u);
  const std::vector<uint8_t> bytes = rxtest::BlockBytes(result);
  ASSERT_EQ(bytes.size(), 40u + 16 * 3);
  EXPECT_EQ(Get32(bytes, 32), 0u) << "biClrUsed";
  const uint64_t described = 40 + uint64_t{Get32(bytes, 32)} * 4 + 16 * 3;
  EXPECT_LE(described, bytes.size()) << "the header describes " << described << " bytes in a block of "
                                     << bytes.size();
  for (size_t at = 0; at < 40; ++at) {
    if (at < 32 || at >= 36) {
      EXPECT_EQ(bytes[at], before[at]) << "header byte " << at;
    }
  }
  // Rows of 16 bytes: 15 of pixels, then a padding byte the filter never
  // writes (zero in a new block, kept in place).
  for (size_t row = 0; row < 3; ++row) {
    const auto at = static_cast<ptrdiff_t>(40 + 16 * row);
    EXPECT_TRUE(std::equal(bytes.begin() + at, bytes.begin() + at + 15, filtered.begin() + at)) << "row " << row;
    EXPECT_EQ(bytes[size_t(at) + 15], 0) << "padding of row " << row;
  }
  EXPECT_EQ(rxtest::BlockBytes(source), before);
  GlobalFree(result);
  GlobalFree(inPlace);
  GlobalFree(source);
}

// A header of width 0 (no pixel in any row) and height 2^31 - 1 describes no
// pixel at all and fits in its 40-byte block (1064 with an 8-bit table), but
// these exports used to walk all 2^31 - 1 empty rows: seconds of work for a
// block of 40 bytes (measured on a plain build: SplitColorChannels 26 s,
// ConvertDIBColorSpace 8 s, MergeColorChannels 6 s, DitherOrdered 2 s; widths
// -1 to -3, whose strides truncate to 0, do the same in the merge and the
// ordered dither). Such a call returns at once: there is nothing to walk.
// Found by fuzz_channels (its input is in fuzz/corpus/channels/). The wait only
// turns a hang into a failure, with the bound the fuzzers use for an input (one
// second); the call takes microseconds.
TEST(EmptyRows, AnImageWithoutPixelsIsNotWalkedRowByRow) {
  const auto block = [](uint16_t bits, int32_t width, int32_t height) {
    rxtest::Image image = rxtest::BlankImage(0, 0, bits);
    image.width = width;
    image.height = height;
    return rxtest::MakeDib(image, 0);
  };
  HGLOBAL rgb = block(24, 0, 0x7FFFFFFF);
  HGLOBAL grey = block(8, 0, 0x7FFFFFFF);
  HGLOBAL narrowGrey = block(8, -1, 0x7FFFFFFF);
  struct Case {
    const char* name;
    std::function<void()> call;
  };
  const Case cases[] = {
      {"SplitColorChannels", [&] {
         HGLOBAL channels[4] = {};
         const int n = SplitColorChannels(rgb, channels, 1);
         for (int c = 0; c < n; ++c) GlobalFree(channels[c]);
       }},
      {"ConvertDIBColorSpace", [&] {
         if (HGLOBAL r = ConvertDIBColorSpace(rgb, 1, 2, 0, nullptr)) GlobalFree(r);
       }},
      {"MergeColorChannels", [&] { MergeColorChannels(grey, grey, grey, nullptr, rgb, 1); }},
      {"MergeColorChannels, width -1", [&] { MergeColorChannels(narrowGrey, narrowGrey, narrowGrey, nullptr, rgb, 1); }},
      {"DitherOrdered", [&] {
         if (HGLOBAL r = DitherOrdered(grey, 4)) GlobalFree(r);
       }},
      {"DitherOrdered, width -1", [&] {
         if (HGLOBAL r = DitherOrdered(narrowGrey, 4)) GlobalFree(r);
       }},
  };
  for (const Case& c : cases) {
    auto done = std::async(std::launch::async, c.call);
    EXPECT_EQ(done.wait_for(std::chrono::seconds(1)), std::future_status::ready)
        << c.name << " walks rows that hold no pixel";
  }
  GlobalFree(rgb);
  GlobalFree(grey);
  GlobalFree(narrowGrey);
}

#ifndef _WIN32
// A kernel file name that names a FIFO: opening it for reading used to wait
// until some other process opened it for writing, so the call never returned.
// It is now refused at once as a kernel file that cannot be opened (8). The
// wait below is no timing of the library: it only turns a hang into a failure,
// and on a hang the FIFO is opened for writing to set the call free.
TEST(KernelFiles, AFifoIsRefusedWithoutWaitingForAWriter) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("rastellox-robust-fifo-" + std::to_string(getpid()))).string();
  ::unlink(path.c_str());
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  HGLOBAL source = rxtest::MakeDib(rxtest::RandomImage(5, 3, 24, 2));
  UINT status = 99;
  auto call = std::async(std::launch::async, [&] {
    return ColorConvolutionA(source, 1, 1, 2, 3, path.c_str(), nullptr, &status, 0, nullptr);
  });
  const bool returned = call.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  EXPECT_TRUE(returned) << "the call waited for a writer";
  if (!returned) {
    const int writer = ::open(path.c_str(), O_WRONLY);
    if (writer >= 0) ::close(writer);
  }
  EXPECT_EQ(call.get(), nullptr);
  EXPECT_EQ(status, 8u);
  EXPECT_EQ(rxtest::LockCountOf(source), 0u);
  GlobalFree(source);
  ::unlink(path.c_str());
}
#endif

}  // namespace
