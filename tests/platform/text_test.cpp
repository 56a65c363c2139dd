// 8-bit text to UTF-16 under the plain and UTF-8 locales: code points beyond the
// BMP as surrogate pairs, ill-formed input replaced, and the Windows buffer rules.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <string>

#include "platform/os.h"

namespace {

using rx::os::MultiByteToWideChar;

// Converts in two passes: a null buffer of size 0 asks for the count, then the same bytes go into
// a buffer of exactly that size. The length is passed explicitly, so embedded zeros are kept and
// no terminator is added.
std::u16string Convert(const std::string& bytes) {
  const int needed = MultiByteToWideChar(bytes.data(), int(bytes.size()), nullptr, 0);
  std::u16string out(size_t(needed), u'#');
  const int written = MultiByteToWideChar(bytes.data(), int(bytes.size()), out.data(), needed);
  EXPECT_EQ(written, needed) << "counting and converting agree";
  return out;
}

void ExpectConversions() {
  struct Case {
    const char* what;
    std::string in;
    std::u16string out;
  };
  // For the pair, U+1F600 less 0x10000 is 0xF600; its top ten bits, 0x3D, give 0xD83D and its low
  // ten, 0x200, give 0xDE00. A sequence that is valid as far as it goes but cut short gives one
  // U+FFFD, as E2 82 does. ED A0 80 gives three, because A0 may not follow ED and each byte then
  // fails alone.
  const Case cases[] = {
      {"ASCII", "kernel.txt", u"kernel.txt"},
      {"two bytes", "\xC3\xA9", u"\u00E9"},
      {"three bytes", "\xE2\x82\xAC", u"\u20AC"},
      {"four bytes: a surrogate pair", "\xF0\x9F\x98\x80", {0xD83D, 0xDE00}},
      {"highest code point", "\xF4\x8F\xBF\xBF", {0xDBFF, 0xDFFF}},
      {"embedded zero", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
      {"stray continuation", "\x80" "a", u"\uFFFDa"},
      {"invalid lead", "\xFF\xFE", u"\uFFFD\uFFFD"},
      {"overlong", "\xC0\xAF", u"\uFFFD\uFFFD"},
      {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"cut short at the end", "ab\xE2\x82", u"ab\uFFFD"},
      {"cut short by ASCII", "\xE2\x82" "c", u"\uFFFDc"},
  };
  for (const Case& c : cases) EXPECT_EQ(Convert(c.in), c.out) << c.what;
}

TEST(MultiByteToWideChar, PlainLocaleIsReadAsUtf8) { ExpectConversions(); }

TEST(MultiByteToWideChar, Utf8Locale) {
  // Copied into a string because a later setlocale call may overwrite the text the returned
  // pointer refers to.
  const std::string previous = std::setlocale(LC_CTYPE, nullptr);
  if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) GTEST_SKIP() << "no C.UTF-8 locale here";
  ExpectConversions();
  // The locale belongs to the whole process, so it is put back for the tests that run after this
  // one.
  std::setlocale(LC_CTYPE, previous.c_str());
}

// Builds a locale into a temporary folder and makes it the program's; skips the
// test where the system has no locale sources to build from.
class OtherEncoding : public ::testing::Test {
 protected:
  // A skip in here returns only from this function, not from the test, so each test looks at
  // IsSkipped() before it converts anything.
  void Use(const std::string& name, const std::string& source, const std::string& charmap) {
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array.
    char pattern[] = "/tmp/rx-locale-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    // Recorded before anything can skip, so that TearDown removes the folder even when the locale
    // cannot be built.
    dir_ = pattern;
    const std::string command = "localedef -i " + source + " -f " + charmap + " " + dir_ + "/" +
                                name + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) GTEST_SKIP() << "cannot build locale " << name;
    previous_ = std::setlocale(LC_CTYPE, nullptr);
    // Must be set before setlocale, which looks in this folder for the new locale.
    setenv("LOCPATH", dir_.c_str(), 1);
    if (std::setlocale(LC_CTYPE, name.c_str()) == nullptr) GTEST_SKIP() << "cannot use " << name;
  }
  void TearDown() override {
    if (!previous_.empty()) std::setlocale(LC_CTYPE, previous_.c_str());
    unsetenv("LOCPATH");
    if (!dir_.empty()) std::system(("rm -rf " + dir_).c_str());
  }
  // Both stay empty until Use reaches the step that fills them, and TearDown undoes only the steps
  // whose string is set.
  std::string dir_, previous_;
};

TEST_F(OtherEncoding, SingleByteLatin1) {
  Use("en_US.ISO-8859-1", "en_US", "ISO-8859-1");
  if (IsSkipped()) return;
  // In Latin-1 each byte becomes the unit of the same value, E9 to U+00E9. Read as UTF-8, these
  // high bytes would be ill-formed, so the result also shows that the locale is obeyed.
  EXPECT_EQ(Convert("caf\xE9 \xA4\xFF"), u"caf\u00E9 \u00A4\u00FF");
  EXPECT_EQ(MultiByteToWideChar("\xE9", -1, nullptr, 0), 2);
}

TEST_F(OtherEncoding, MultiByteEucJp) {
  Use("ja_JP.EUC-JP", "ja_JP", "EUC-JP");
  if (IsSkipped()) return;
  // Each pair of high bytes makes one unit, C6 FC to U+65E5 and CB DC to U+672C, while the ASCII
  // tail goes through byte by byte.
  EXPECT_EQ(Convert("\xC6\xFC\xCB\xDC.txt"), u"\u65E5\u672C.txt");
  EXPECT_EQ(Convert("a\xC6"), u"a\uFFFD") << "cut short at the end";
}

TEST(MultiByteToWideChar, TerminatorAndBufferRules) {
  char16_t out[8];
  std::fill(std::begin(out), std::end(out), u'#');
  EXPECT_EQ(MultiByteToWideChar("ab\xC3\xA9", -1, nullptr, 0), 4) << "-1 counts the terminator";
  EXPECT_EQ(MultiByteToWideChar("ab\xC3\xA9", -1, out, 8), 4);
  EXPECT_EQ(std::u16string(out, 4), std::u16string(u"ab\u00E9\0", 4));
  EXPECT_EQ(out[4], u'#');
  EXPECT_EQ(MultiByteToWideChar("abc", 3, out, 2), 0) << "buffer too small";
  // The four bytes need two units and there is room for one, so the call fails rather than store
  // the first half.
  EXPECT_EQ(MultiByteToWideChar("\xF0\x9F\x98\x80", 4, out, 1), 0) << "no half surrogate pair";
  EXPECT_EQ(MultiByteToWideChar("abc", 0, out, 8), 0);
  EXPECT_EQ(MultiByteToWideChar(nullptr, 3, out, 8), 0);
  // Of the negative lengths, -1 asks for a terminated read; -2 is an error.
  EXPECT_EQ(MultiByteToWideChar("abc", -2, out, 8), 0);
  EXPECT_EQ(MultiByteToWideChar("abc", 3, nullptr, 8), 0);
  EXPECT_EQ(MultiByteToWideChar("abc", 3, out, -1), 0);
}

}  // namespace
