// Running the rastello tool as a program from a test: in a fresh folder per test,
// with the bundled photograph copied in as the input, which must be unchanged at
// the end of every test.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "image_io/image_file.h"
#include "rastellox/rastellox.h"
#include "tests/support/run_command.h"

namespace rastello {

namespace fs = std::filesystem;

// The tool's exit code and its stdout and stderr together.
using Outcome = rxtest::CommandResult;

inline Outcome RunTool(const std::string& args) {
  return rxtest::RunCommand(std::string(RASTELLO_TOOL) + " " + args + " 2>&1");
}

// Starts the tool with `args` (no shell), its output going to `log`.
inline pid_t SpawnTool(const std::vector<std::string>& args, const std::string& log) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(fd, 1);
  dup2(fd, 2);
  std::vector<char*> argv{const_cast<char*>(RASTELLO_TOOL)};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(RASTELLO_TOOL, argv.data());
  _exit(127);
}

// The exit code of a finished child (-1 if it ended by a signal).
inline int WaitExitCode(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::vector<uint8_t> FileBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const fs::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream(p, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

class ToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("rastello-test-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    input_ = (dir_ / "in.png").string();
    fs::copy_file(RASTELLO_BUNDLED_SAMPLE, input_);
    inputBytes_ = FileBytes(input_);
  }
  void TearDown() override {
    EXPECT_EQ(FileBytes(input_), inputBytes_) << "the input file was modified";
    fs::remove_all(dir_);
  }
  std::string Out(const std::string& name) const { return (dir_ / name).string(); }

  // Names in the test folder that the tool did not mean to leave: its temporary files.
  std::vector<std::string> Leftovers() const {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dir_))
      if (e.path().filename().string().find(".rastello-") != std::string::npos)
        names.push_back(e.path().string());
    return names;
  }

  // The result of an export called directly on a picture file (the input by default).
  Dib Direct(const std::function<HGLOBAL(HGLOBAL)>& call, const std::string& file = {}) const {
    HGLOBAL source = ToBlock(ReadImageFile(file.empty() ? input_ : file));
    HGLOBAL result = call(source);
    EXPECT_NE(result, nullptr);
    Dib dib = result ? FromBlock(result) : Dib{};
    if (result && result != source) GlobalFree(result);
    GlobalFree(source);
    return dib;
  }

  fs::path dir_;
  std::string input_;
  std::vector<uint8_t> inputBytes_;
};

}  // namespace rastello
