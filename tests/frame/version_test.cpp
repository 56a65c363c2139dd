// GetRastelloVersion copies "Version 12.84" by the buffer size it is given.
#include <gtest/gtest.h>

#include <string>

#include "rastellox/rastellox.h"

namespace {

TEST(GetRastelloVersion, CopiesByBufferSize) {
  constexpr char kFill = '#';
  struct Case {
    int size;
    std::string expected;  // the buffer's first bytes afterwards; the rest stays kFill
  };
  const Case cases[] = {
      {-1, ""},
      {0, ""},
      {5, "Versi"},
      {13, "Version 12.84"},
      {14, std::string("Version 12.84\0", 14)},
      {100, std::string("Version 12.84\0", 14)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    std::string buffer(120, kFill);
    GetRastelloVersion(buffer.data(), c.size);
    EXPECT_EQ(buffer.substr(0, c.expected.size()), c.expected);
    EXPECT_EQ(buffer.substr(c.expected.size()), std::string(120 - c.expected.size(), kFill));
  }
}

// A null buffer gets nothing, whatever size comes with it: the call returns
// (it used to write through the null pointer).
TEST(GetRastelloVersion, NullBufferWritesNothing) {
  for (int size : {-1, 0, 1, 13, 14, 16, 0x7FFFFFFF}) {
    SCOPED_TRACE(size);
    GetRastelloVersion(nullptr, size);
  }
  std::string after(20, '#');
  GetRastelloVersion(after.data(), 20);
  EXPECT_EQ(after.substr(0, 14), std::string("Version 12.84\0", 14));
}

}  // namespace
