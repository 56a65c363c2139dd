// Module lookup and loading: handles name loaded objects, bad handles fail, and
// file names come back in UTF-16 with the Windows truncation rule.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/os.h"
#include "platform/posix/self_module.h"

namespace {

using namespace rx::os;

// Builds the string from the returned count rather than from the terminator, so a failed call,
// which returns 0, gives an empty string.
std::u16string FileNameOf(Module module) {
  char16_t path[4096];
  const uint32_t n = GetModuleFileNameW(module, path, 4096);
  return std::u16string(path, n);
}

// The size check comes first because the subtraction is unsigned: a tail longer than the text
// would wrap round to a huge offset.
bool EndsWith(const std::u16string& text, const std::u16string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(Modules, ProgramIsFoundByNullNameAndNamedByItsPath) {
  Module program = GetModuleHandleW(nullptr);
  ASSERT_NE(program, nullptr);
  EXPECT_EQ(rx::os::posix::SelfModule(), program) << "the library's objects live in this program";
  const std::u16string path = FileNameOf(program);
  EXPECT_EQ(path.front(), u'/');
  EXPECT_TRUE(EndsWith(path, u"/platform_services_test"));
  // A null handle stands for the program itself, so both calls must give the same path.
  EXPECT_EQ(FileNameOf(nullptr), path);
  // Linked straight in, the library is not a loaded object of its own name.
  EXPECT_EQ(GetModuleHandleW(LibraryFileName()), nullptr);
  EXPECT_EQ(std::u16string(LibraryFileName()), u"librastellox.so.12");
  EXPECT_EQ(std::u16string(ProviderFileName()), u"libPanelkitx.so");
}

TEST(Modules, FileNameIsTruncatedAndTerminatedLikeWindows) {
  const std::u16string full = FileNameOf(nullptr);
  ASSERT_GT(full.size(), 5u);
  char16_t path[6];
  // The filler lets the checks below tell a unit the call wrote from one it left alone.
  std::fill(std::begin(path), std::end(path), u'#');
  // Told of 5 units, the call stores 4 of the name and a terminator in path[4], yet returns 5, the
  // buffer size. path[5] lies past the stated size and must keep its filler.
  EXPECT_EQ(GetModuleFileNameW(nullptr, path, 5), 5u);
  EXPECT_EQ(std::u16string(path, 4), full.substr(0, 4));
  EXPECT_EQ(path[4], 0);
  EXPECT_EQ(path[5], u'#');
  EXPECT_EQ(GetModuleFileNameW(nullptr, path, 0), 0u);
  // One unit more than the name is just enough. The result is then the length without the
  // terminator, which is how a caller tells a whole name from a cut one.
  std::u16string exact(full.size() + 1, u'#');
  EXPECT_EQ(GetModuleFileNameW(nullptr, exact.data(), uint32_t(exact.size())), full.size());
  EXPECT_EQ(exact.back(), 0);
}

TEST(Modules, LoadLookUpAndFreeALibrary) {
  Module math = LoadLibraryW(u"libm.so.6");
  ASSERT_NE(math, nullptr);
  EXPECT_EQ(GetModuleHandleW(u"libm.so.6"), math);
  EXPECT_NE(FileNameOf(math).find(u"libm"), std::u16string::npos);
  // The lookup returns an untyped address, so the cast has to match the C signature of cos
  // exactly.
  auto cosine = reinterpret_cast<double (*)(double)>(GetProcAddress(math, "cos"));
  ASSERT_NE(cosine, nullptr);
  EXPECT_EQ(cosine(0.0), 1.0);
  EXPECT_EQ(GetProcAddress(math, "NoSuchFunction"), nullptr);
  EXPECT_EQ(GetProcAddress(math, nullptr), nullptr);
  EXPECT_TRUE(FreeLibrary(math));
}

TEST(Modules, BadHandlesAndPathsFailCleanly) {
  int notAModule = 0;
  // Three kinds of bad handle: null, a readable address that is no module, and a low address that
  // cannot be expected to be readable.
  for (Module bad : {Module{nullptr}, Module{&notAModule}, Module{reinterpret_cast<void*>(16)}}) {
    char16_t path[64] = {u'#'};
    // Null is left out here because GetModuleFileNameW takes it as the program; the two calls
    // below must refuse it.
    if (bad != nullptr) {
      EXPECT_EQ(GetModuleFileNameW(bad, path, 64), 0u);
    }
    EXPECT_EQ(GetProcAddress(bad, "cos"), nullptr);
    EXPECT_FALSE(FreeLibrary(bad));
  }
  EXPECT_EQ(LoadLibraryW(nullptr), nullptr);
  EXPECT_EQ(LoadLibraryW(u"/no/such/directory/libnothing.so"), nullptr);
  // 0xD800 opens a surrogate pair, but a full stop follows instead of the second half, so the name
  // has no valid UTF-8 form.
  const char16_t unpaired[] = {u'l', 0xD800, u'.', u's', u'o', 0};
  EXPECT_EQ(LoadLibraryW(unpaired), nullptr);
  EXPECT_EQ(GetModuleHandleW(u"libnothing-loaded.so"), nullptr);
}

}  // namespace
