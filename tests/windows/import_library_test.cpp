// A program linked against the import library, as Windows callers build: it
// starts only if the import library names the file Rastellox.dll (not the
// export directory's RastelloUser.dll), and its calls reach the DLL's exports.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>

#include "rastellox/rastellox.h"

extern "C" int RxCallFromC(char* buffer, int size);  // c_caller.c

namespace {

TEST(ImportLibrary, ProgramRunsAgainstRastelloxDll) {
  HMODULE module = GetModuleHandleW(L"Rastellox.dll");
  ASSERT_NE(module, nullptr) << "loaded at start-up by its file name";
  EXPECT_EQ(reinterpret_cast<void*>(&GetRastelloVersion),
            reinterpret_cast<void*>(GetProcAddress(module, "GetRastelloVersion")))
      << "calls bind to the DLL's export, not to a copy";
  EXPECT_EQ(GetLastColorConvertError(), 0u);
}

TEST(ImportLibrary, HeaderServesCCallers) {
  char buffer[20];
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(RxCallFromC(buffer, sizeof buffer), 1);
  EXPECT_STREQ(buffer, "Version 12.84");
  EXPECT_EQ(buffer[14], '#') << "nothing written after the terminator";
}

}  // namespace
