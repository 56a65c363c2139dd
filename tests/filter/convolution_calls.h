// Calling the convolution exports from tests: one request's arguments, the call
// through the UTF-16 form, and the checks every call must pass whatever its
// outcome (no block left behind, no lock left held).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "rastellox/rastellox.h"
#include "reference.h"
#include "test_dib.h"

namespace filter_test {

struct Request {
  UINT createNew = 1;
  UINT greyMode = 0;
  WORD kind = 3;
  WORD size = 3;
  std::u16string file;     // used when hasFile
  bool hasFile = false;
  std::vector<short> kernel;  // size² coefficients then the divisor; empty: null pointer
  UINT uiMode = 0;
  HWND owner = nullptr;
};

inline const WCHAR* FileArg(const Request& r) {
  return r.hasFile ? reinterpret_cast<const WCHAR*>(r.file.c_str()) : nullptr;
}

inline HGLOBAL CallW(HGLOBAL source, Request& r, UINT* status) {
  return ColorConvolutionW(source, r.createNew, r.greyMode, r.kind, r.size, FileArg(r),
                           r.kernel.empty() ? nullptr : r.kernel.data(), status, r.uiMode,
                           r.owner);
}

// A caller's list for the given rows (kernel row a, column b), in the list's
// order: entry n = rows[n mod size][n div size].
inline std::vector<short> ListOfRows(const std::vector<std::vector<int>>& rows, int divisor) {
  const size_t size = rows.size();
  std::vector<short> list(size * size + 1);
  for (size_t n = 0; n < size * size; ++n) list[n] = static_cast<short>(rows[n % size][n / size]);
  list[size * size] = static_cast<short>(divisor);
  return list;
}

inline std::vector<int> AsInts(const std::vector<short>& list) {
  return std::vector<int>(list.begin(), list.end() - 1);
}

// What one filtering run of an image gave back.
struct Filtered {
  UINT status = 0xDEADBEEF;
  bool returned = false;     // a non-null result
  bool sameBlock = false;    // the result is the source block itself
  rxtest::Image image;       // the result's pixels (when returned)
  std::vector<uint8_t> resultBytes;
  std::vector<uint8_t> sourceAfter;  // every byte of the source block afterwards
};

// Builds the source block, runs the request, reads the result back and frees
// everything, checking that no block survives and no lock is left.
inline Filtered RunFilter(const rxtest::Image& image, Request request, int32_t heightSign = 1) {
  Filtered out;
  const size_t liveBefore = RxLiveBlockCount();
  HGLOBAL source = rxtest::MakeDib(image);
  if (heightSign < 0) {
    auto* p = static_cast<uint8_t*>(GlobalLock(source));
    const int32_t negative = -image.height;
    std::memcpy(p + 8, &negative, 4);
    GlobalUnlock(source);
  }
  HGLOBAL result = CallW(source, request, &out.status);
  out.returned = result != nullptr;
  out.sameBlock = result == source;
  EXPECT_EQ(rxtest::LockCountOf(source), 0u);
  if (result != nullptr) {
    EXPECT_EQ(rxtest::LockCountOf(result), 0u);
    out.image = rxtest::ReadDib(result);
    out.resultBytes = rxtest::BlockBytes(result);
  }
  out.sourceAfter = rxtest::BlockBytes(source);
  if (result != nullptr && result != source) GlobalFree(result);
  GlobalFree(source);
  EXPECT_EQ(RxLiveBlockCount(), liveBefore) << "a block was left behind";
  return out;
}

// The expected result of filtering `image` with `filter` into a new block:
// padding bytes zero.
inline rxtest::Image ExpectedNewBlock(const rxtest::Image& image, const filter_ref::Filter& filter,
                                      uint32_t greyMode) {
  rxtest::Image expected = filter_ref::Apply(image, filter, greyMode);
  const size_t used = 3 * static_cast<size_t>(image.width);
  for (int r = 0; r < image.height; ++r)
    std::memset(expected.row(r) + used, 0, expected.stride() - used);
  return expected;
}

// Sets every row's padding bytes to a marker, so that writes into them show.
inline void MarkPadding(rxtest::Image& image, uint8_t marker = 0xA5) {
  const size_t used = 3 * static_cast<size_t>(image.width);
  for (int r = 0; r < image.height; ++r)
    std::memset(image.row(r) + used, marker, image.stride() - used);
}

inline rxtest::Image Uniform(int width, int height, uint8_t blue, uint8_t green, uint8_t red) {
  rxtest::Image image = rxtest::BlankImage(width, height, 24);
  for (int r = 0; r < height; ++r)
    for (int x = 0; x < width; ++x) {
      uint8_t* p = image.row(r) + 3 * x;
      p[0] = blue, p[1] = green, p[2] = red;
    }
  return image;
}

inline const uint8_t* PixelAt(const rxtest::Image& image, int storedRow, int column) {
  return image.row(storedRow) + 3 * column;
}
inline uint8_t* PixelAt(rxtest::Image& image, int storedRow, int column) {
  return image.row(storedRow) + 3 * column;
}

}  // namespace filter_test
