// Reading files through the platform layer: UTF-16 names, reads to the end of the
// file, and handles that were closed or never opened.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/os.h"

namespace {

using namespace rx::os;

// Runs the platform layer's open, read and close calls against real files on disk. SetUp makes a
// new folder under /tmp for each test, Write puts files there and records their paths, and
// TearDown deletes those files before the folder, since rmdir removes only an empty one. The tests
// open by UTF-16 path what Write created by UTF-8 path.
class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/rx-files-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    for (const std::string& f : created_) std::remove(f.c_str());
    rmdir(dir_.c_str());
  }
  // Writes `bytes` to a file in the test's folder; returns its UTF-8 path.
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = dir_ + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    if (f) {
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
    created_.push_back(path);
    return path;
  }
  // Widens byte by byte, which is right for ASCII alone; a name with other characters needs its
  // UTF-16 spelled out separately.
  static std::u16string Wide(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

  std::string dir_;
  std::vector<std::string> created_;
};

TEST_F(Files, ReadsInPiecesUntilTheEnd) {
  std::vector<uint8_t> content(256);
  for (size_t i = 0; i < content.size(); ++i) content[i] = uint8_t(i);
  const std::string path = Write("kernel.txt", content);

  Handle file = OpenFileForReading(Wide(path).c_str());
  ASSERT_NE(file, kInvalidFile);
  std::vector<uint8_t> back;
  uint8_t buffer[100];
  // 256 bytes through a 100-byte buffer come as 100, 100 and 56. Reading at the end still
  // succeeds, with a count of 0, and does so again when repeated.
  for (uint32_t expected : {100u, 100u, 56u, 0u, 0u}) {
    // Starts at a value no read can give, so a count left unset shows up.
    uint32_t read = 12345;
    EXPECT_TRUE(ReadFile(file, buffer, sizeof buffer, &read));
    EXPECT_EQ(read, expected);
    back.insert(back.end(), buffer, buffer + std::min<uint32_t>(read, sizeof buffer));
  }
  EXPECT_EQ(back, content);
  EXPECT_TRUE(CloseHandle(file));
  EXPECT_FALSE(CloseHandle(file)) << "closed twice";
  // Starts nonzero to show that a failed read also sets the count to 0.
  uint32_t read = 7;
  EXPECT_FALSE(ReadFile(file, buffer, 1, &read)) << "read after close";
  EXPECT_EQ(read, 0u);
}

TEST_F(Files, NamesAreUtf16IncludingSurrogatePairs) {
  // "données-€-😀.txt": two-, three- and four-byte UTF-8, and a surrogate pair.
  const std::string utf8 = "donn\xC3\xA9" "es-\xE2\x82\xAC-\xF0\x9F\x98\x80.txt";
  const std::u16string utf16 = u"donn\u00E9es-\u20AC-\U0001F600.txt";
  Write(utf8, {1, 2, 3});
  const std::u16string path = Wide(dir_) + u"/" + utf16;
  Handle file = OpenFileForReading(path.c_str());
  ASSERT_NE(file, kInvalidFile);
  uint8_t buffer[8];
  uint32_t read = 0;
  EXPECT_TRUE(ReadFile(file, buffer, sizeof buffer, &read));
  EXPECT_EQ(read, 3u);
  EXPECT_EQ(buffer[2], 3);
  EXPECT_TRUE(CloseHandle(file));
}

TEST_F(Files, WhatCannotBeOpenedOrReadFailsCleanly) {
  EXPECT_EQ(OpenFileForReading(nullptr), kInvalidFile);
  EXPECT_EQ(OpenFileForReading(u""), kInvalidFile);
  EXPECT_EQ(OpenFileForReading((Wide(dir_) + u"/missing.txt").c_str()), kInvalidFile);
  EXPECT_EQ(OpenFileForReading(Wide(dir_).c_str()), kInvalidFile) << "a folder is not a file";
  // 0xDC00 is the second half of a surrogate pair with no first half before it, so the name has no
  // valid UTF-8 form.
  const char16_t unpaired[] = {u'/', u't', u'm', u'p', u'/', 0xDC00, 0};
  EXPECT_EQ(OpenFileForReading(unpaired), kInvalidFile);

  int notAFile = 0;
  uint8_t buffer[4];
  uint32_t read = 9;
  for (Handle bad : {kInvalidFile, Handle{nullptr}, Handle{&notAFile}}) {
    EXPECT_FALSE(ReadFile(bad, buffer, sizeof buffer, &read));
    EXPECT_EQ(read, 0u);
    EXPECT_FALSE(CloseHandle(bad));
  }
}

}  // namespace
