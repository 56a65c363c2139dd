/*
 * Computes by plain definition the image a kernel should produce, for the tests to hold against
 * the library's output. A kernel becomes a list of taps plus a divisor, through FromList for
 * caller lists or Builtin for the fixed tables. Apply sums the taps over grey values, divides with
 * Divide and shifts each pixel's channels by the change in grey. FirstDifference then turns a
 * mismatch into text for the test message.
 */
#include "reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace filter_ref {

// The weights 3, 15 and 8 add up to 26, so white stays 255; every mode other than 1 takes the
// plain mean.
int Grey(int blue, int green, int red, uint32_t greyMode) {
  if (greyMode == 1) return (3 * blue + 15 * green + 8 * red) / 26;
  return (blue + green + red) / 3;
}

namespace {

// The zero case comes first because a coefficient sum can itself be negative: weights adding up to
// -4 end as negated weights over 4.
int Normalise(int divisor, std::vector<Tap>& taps) {
  if (divisor == 0) {
    for (const Tap& t : taps) divisor += t.weight;
  }
  if (divisor == 0) return 1;
  if (divisor < 0) {
    for (Tap& t : taps) t.weight = -t.weight;
    // -32768 has no positive 16-bit counterpart and keeps its sign, though the weights are negated
    // all the same.
    if (divisor != -32768) divisor = -divisor;
  }
  return divisor;
}

}  // namespace

Filter FromList(const std::vector<int>& list, int size, int givenDivisor) {
  Filter filter;
  const int h = size / 2;
  // Offsets are mirrored, so index 0 reaches +h. The first offset changes fastest here, the second
  // in FromRows: at size 3, n = 1 gives offsets 0 and 1, while a = 0, b = 1 there gives 1 and 0.
  for (int n = 0; n < size * size; ++n)
    filter.taps.push_back({h - n % size, h - n / size, list[static_cast<size_t>(n)]});
  filter.divisor = Normalise(givenDivisor, filter.taps);
  return filter;
}

Filter FromRows(const std::vector<std::vector<int>>& rows, int divisor) {
  Filter filter;
  const int size = static_cast<int>(rows.size());
  const int h = size / 2;
  for (int a = 0; a < size; ++a)
    for (int b = 0; b < size; ++b)
      filter.taps.push_back({h - a, h - b, rows[static_cast<size_t>(a)][static_cast<size_t>(b)]});
  // Stored without Normalise, so the divisor must already be positive.
  filter.divisor = divisor;
  return filter;
}

Filter Builtin(int kind, int size) {
  // Kind 4 at size 5 becomes 45. In each table the weights add up to the divisor, so flat areas
  // keep their grey.
  switch (kind * 10 + size) {
    case 33: return FromRows(std::vector<std::vector<int>>(3, std::vector<int>(3, 1)), 9);
    case 35: return FromRows(std::vector<std::vector<int>>(5, std::vector<int>(5, 1)), 25);
    case 37: return FromRows(std::vector<std::vector<int>>(7, std::vector<int>(7, 1)), 49);
    case 43: return FromRows({{1, 2, 1}, {2, 4, 2}, {1, 2, 1}}, 16);
    case 45:
      return FromRows(
          {{0, 1, 1, 1, 0}, {1, 2, 4, 2, 1}, {1, 4, 8, 4, 1}, {1, 2, 4, 2, 1}, {0, 1, 1, 1, 0}}, 44);
    case 53: return FromRows({{0, -1, 0}, {-1, 5, -1}, {0, -1, 0}}, 1);
    case 55:
      return FromRows({{-1, -2, -1, -2, -1},
                       {-2, 1, 3, 1, -2},
                       {-1, 3, 9, 3, -1},
                       {-2, 1, 3, 1, -2},
                       {-1, -2, -1, -2, -1}},
                      1);
    case 63: return FromRows({{-1, -1, -1}, {-1, 9, -1}, {-1, -1, -1}}, 1);
    case 65:
      return FromRows({{-1, -2, -4, -2, -1},
                       {-2, 1, 4, 1, -2},
                       {-4, 4, 17, 4, -4},
                       {-2, 1, 4, 1, -2},
                       {-1, -2, -4, -2, -1}},
                      1);
  }
  ADD_FAILURE() << "no built-in kernel " << kind << " of size " << size;
  return {};
}

int Divide(int sum, int divisor) {
  // Only 2, 4 … 64 floor: -5 / 2 gives -3, while -5 / 3 gives -1 and 128 truncates too.
  for (int d = 2; d <= 64; d *= 2) {
    if (divisor == d) {  // floor
      int q = sum / d;
      if (sum % d != 0 && sum < 0) --q;
      return q;
    }
  }
  return sum / divisor;  // C++ division truncates toward zero
}

rxtest::Image Apply(const rxtest::Image& source, const Filter& filter, uint32_t greyMode) {
  const int w = source.width;
  const int rows = source.height < 0 ? -source.height : source.height;
  std::vector<int> grey(static_cast<size_t>(w) * static_cast<size_t>(rows));
  for (int r = 0; r < rows; ++r)
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = source.row(r) + 3 * x;
      grey[static_cast<size_t>(r) * static_cast<size_t>(w) + static_cast<size_t>(x)] =
          Grey(p[0], p[1], p[2], greyMode);
    }
  // Positions outside the image take the nearest edge pixel's grey.
  auto g = [&](int r, int x) {
    r = std::clamp(r, 0, rows - 1);
    x = std::clamp(x, 0, w - 1);
    return grey[static_cast<size_t>(r) * static_cast<size_t>(w) + static_cast<size_t>(x)];
  };
  rxtest::Image out = source;
  for (int r = 0; r < rows; ++r) {
    for (int t = 0; t < w; ++t) {
      int sum = 0;
      for (const Tap& tap : filter.taps) sum += tap.weight * g(r + tap.rows, t + tap.columns);
      // Accepted kernels keep every sum inside a signed 16-bit cell.
      if (sum < -32768 || sum > 32767) ADD_FAILURE() << "sum " << sum << " leaves 16 bits";
      // All three channels move by the same amount: grey 100 filtered to 130 adds 30, and a
      // channel at 240 stops at 255.
      const int d = Divide(sum, filter.divisor) - g(r, t);
      const uint8_t* in = source.row(r) + 3 * t;
      uint8_t* o = out.row(r) + 3 * t;
      for (int c = 0; c < 3; ++c) o[c] = static_cast<uint8_t>(std::clamp(in[c] + d, 0, 255));
    }
  }
  return out;
}

std::string FirstDifference(const rxtest::Image& expected, const rxtest::Image& actual) {
  std::ostringstream out;
  // Checked first, since the loops below index both images by the expected geometry; heights of
  // opposite sign count as different.
  if (expected.width != actual.width || expected.height != actual.height) {
    out << "geometry " << actual.width << "x" << actual.height << ", expected " << expected.width
        << "x" << expected.height;
    return out.str();
  }
  const int rows = expected.height < 0 ? -expected.height : expected.height;
  for (int r = 0; r < rows; ++r) {
    for (size_t i = 0; i < expected.stride(); ++i) {
      if (expected.row(r)[i] != actual.row(r)[i]) {
        out << "stored row " << r << ", byte " << i << " (pixel " << i / 3 << ", channel " << i % 3
            << "): " << int(actual.row(r)[i]) << ", expected " << int(expected.row(r)[i]);
        return out.str();
      }
    }
  }
  return "";
}

}  // namespace filter_ref
