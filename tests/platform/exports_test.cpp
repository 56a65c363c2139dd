// The shared object exports the library's functions and the platform API for
// hosts, under their C names, and nothing else: no C++ symbol, no internal helper,
// no test instrument.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "tests/support/run_command.h"

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The header without its preprocessor lines (macro definitions look like
// declarations to the patterns below).
std::string Declarations(const std::string& header) {
  std::istringstream in(ReadFile(std::string(RX_PUBLIC_HEADERS) + "/" + header));
  std::string line, out;
  while (std::getline(in, line))
    if (line.find_first_not_of(" \t") == std::string::npos || line[line.find_first_not_of(" \t")] != '#')
      out += line + "\n";
  return out;
}

std::set<std::string> Matches(const std::string& text, const std::regex& pattern) {
  std::set<std::string> names;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator();
       ++it)
    names.insert((*it)[1]);
  return names;
}

std::set<std::string> LibraryExports() {
  const std::string text = Declarations("rastellox.h");
  std::set<std::string> names = Matches(text, std::regex(R"(RX_PIXEL[34]\((\w+)\))"));
  for (const std::string& n : Matches(text, std::regex(R"(RX_CALL\s+(\w+)\s*\()"))) names.insert(n);
  return names;
}

std::set<std::string> PlatformExports() {
  std::set<std::string> names;
  for (const char* header : {"platform_memory.h", "platform_windows.h", "platform_types.h"}) {
    for (const std::string& n :
         Matches(Declarations(header), std::regex(R"(RX_PLATFORM_API[^;(]*?\b(\w+)\s*\()")))
      names.insert(n);
  }
  return names;
}

std::set<std::string> DefinedDynamicSymbols(const char* library = RX_LIBRARY_FILE) {
  const std::string command = std::string(RX_NM) + " -D --defined-only " + library;
  std::set<std::string> names;
  const rxtest::CommandResult run = rxtest::RunCommand(command);
  EXPECT_EQ(run.exitCode, 0) << command;
  for (const std::string& line : rxtest::LinesOf(run.output)) {
    std::istringstream fields(line);
    std::string address, kind, name;
    if (fields >> address >> kind >> name) names.insert(name);
  }
  return names;
}

TEST(SharedObject, ExportsTheLibraryAndPlatformFunctionsOnly) {
  const std::set<std::string> library = LibraryExports();
  ASSERT_EQ(library.size(), 97u) << "the public header declares the library's 97 exports";
  std::set<std::string> allowed = library;
  const std::set<std::string> platform = PlatformExports();
  allowed.insert(platform.begin(), platform.end());

  const std::set<std::string> exported = DefinedDynamicSymbols();
  ASSERT_FALSE(exported.empty());
  for (const std::string& name : exported)
    EXPECT_TRUE(allowed.count(name)) << name << " is exported but declared in no public header";
  for (const std::string& name : library) EXPECT_TRUE(exported.count(name)) << name << " is missing";
  for (const char* name :
       {"GlobalAlloc", "GlobalLock", "GlobalUnlock", "GlobalFree", "GlobalSize", "GlobalFlags"}) {
    EXPECT_TRUE(platform.count(name)) << name << " is not declared";
    EXPECT_TRUE(exported.count(name)) << name << " is missing";
  }
}

// The block instruments switch the allocator into failure mode: no caller of the
// installed library may reach them, and no public header declares them. The
// test-only build of the same objects has them, so the tests that call the
// library as a host does can still inject faults.
TEST(SharedObject, BlockInstrumentsOnlyInTheTestBuild) {
  const std::set<std::string> platform = PlatformExports();
  const std::set<std::string> shipped = DefinedDynamicSymbols();
  const std::set<std::string> instrumented = DefinedDynamicSymbols(RX_INSTRUMENTED_LIBRARY_FILE);
  ASSERT_FALSE(shipped.empty());
  for (const char* name : {"RxLiveBlockCount", "RxFailAllocation", "RxFailLock",
                           "RxAllocationCount", "RxLockCount"}) {
    EXPECT_FALSE(platform.count(name)) << name << " is declared in a public header";
    EXPECT_FALSE(shipped.count(name)) << name << " is exported by the installed library";
    EXPECT_TRUE(instrumented.count(name)) << name << " is missing from the test build";
  }
  for (const std::string& name : shipped)
    EXPECT_TRUE(instrumented.count(name)) << name << " is missing from the test build";
}

}  // namespace
