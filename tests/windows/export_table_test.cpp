// The export table as the system loader sees it: every function by name and by
// its fixed ordinal, nothing at the ordinals in between or outside, and the
// export directory as written in the file.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "loaded_library.h"

namespace {

struct Export {
  WORD ordinal;
  std::string name;
};

std::vector<Export> ExpectedExports() {
  std::ifstream file(RX_TEST_DATA_DIR "/export_ordinals.txt");
  std::vector<Export> exports;
  for (std::string line; std::getline(file, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    unsigned ordinal = 0;
    std::string name;
    fields >> ordinal >> name;
    exports.push_back({static_cast<WORD>(ordinal), name});
  }
  return exports;
}

class ExportTable : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(library_.get(), nullptr) << "LoadLibraryW failed: " << GetLastError();
    expected_ = ExpectedExports();
    ASSERT_EQ(expected_.size(), 97u);
  }
  rxwin::LoadedLibrary library_;
  std::vector<Export> expected_;
};

TEST_F(ExportTable, EveryFunctionIsFoundByNameAndAtItsOrdinal) {
  for (const Export& e : expected_) {
    FARPROC byName = GetProcAddress(library_.get(), e.name.c_str());
    FARPROC byOrdinal = GetProcAddress(library_.get(), MAKEINTRESOURCEA(e.ordinal));
    EXPECT_NE(byName, nullptr) << e.name;
    EXPECT_EQ(byOrdinal, byName) << e.name << " @" << e.ordinal;
  }
}

TEST_F(ExportTable, NothingElseIsExported) {
  for (WORD ordinal : {0, 1, 77, 100, 101, 1000}) {
    EXPECT_EQ(GetProcAddress(library_.get(), MAKEINTRESOURCEA(ordinal)), nullptr) << ordinal;
  }
  // The entry point, the platform functions and the test instrumentation stay
  // inside (the instrumentation is not even built into the DLL).
  for (const char* name : {"DllMain", "GlobalAlloc", "InitCommonControlsEx", "RxLiveBlockCount",
                           "RxFailAllocation", "RxFailLock"}) {
    EXPECT_EQ(GetProcAddress(library_.get(), name), nullptr) << name;
  }
}

TEST_F(ExportTable, ExportDirectoryNamesTheModuleRastelloUser) {
  const auto* base = reinterpret_cast<const BYTE*>(library_.get());
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  ASSERT_EQ(dos->e_magic, IMAGE_DOS_SIGNATURE);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
  ASSERT_EQ(nt->FileHeader.Machine, IMAGE_FILE_MACHINE_AMD64);
  const IMAGE_DATA_DIRECTORY& entry = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  ASSERT_NE(entry.VirtualAddress, 0u);
  const auto* dir = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + entry.VirtualAddress);

  EXPECT_STREQ(reinterpret_cast<const char*>(base + dir->Name), "RastelloUser.dll");
  EXPECT_EQ(dir->Base, 2u);
  EXPECT_EQ(dir->NumberOfFunctions, 98u) << "slots for ordinals 2 to 99";
  ASSERT_EQ(dir->NumberOfNames, 97u);

  const auto* functions = reinterpret_cast<const DWORD*>(base + dir->AddressOfFunctions);
  const auto* names = reinterpret_cast<const DWORD*>(base + dir->AddressOfNames);
  const auto* nameSlots = reinterpret_cast<const WORD*>(base + dir->AddressOfNameOrdinals);
  EXPECT_EQ(functions[77 - dir->Base], 0u) << "ordinal 77 has no function";

  // The names, in the table's order (sorted, so the loader can search them), each
  // pointing at the slot of its expected ordinal.
  std::string previous;
  for (DWORD i = 0; i < dir->NumberOfNames; ++i) {
    const std::string name = reinterpret_cast<const char*>(base + names[i]);
    EXPECT_LT(previous, name) << "names out of order at " << i;
    previous = name;
    const WORD ordinal = static_cast<WORD>(nameSlots[i] + dir->Base);
    bool listed = false;
    for (const Export& e : expected_) {
      if (e.name == name) {
        listed = true;
        EXPECT_EQ(ordinal, e.ordinal) << name;
      }
    }
    EXPECT_TRUE(listed) << "unexpected export " << name;
    EXPECT_NE(functions[nameSlots[i]], 0u) << name;
  }
}

}  // namespace
