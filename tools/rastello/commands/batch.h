// One command over many files: `rastello COMMAND [options] --out-dir DIR
// [--suffix S] [--jobs N] [--overwrite] IN...`, N files at a time on N threads.
#pragma once

#include <string>
#include <vector>

#include "commands/common.h"

namespace rastello {

struct BatchRequest {
  const Command* command = nullptr;
  std::vector<std::string> options;  // the command's own options, given to every file
  std::vector<std::string> inputs;
  std::string outDir;
  std::string suffix;
  unsigned jobs = 0;  // 0: one per processor
  bool overwrite = false;
};

// The output name of `input`: DIR/STEM + SUFFIX, keeping the input's extension
// unless SUFFIX ends in one of its own.
std::string BatchOutputName(const std::string& input, const std::string& outDir,
                            const std::string& suffix);

// Runs the batch; returns the exit code (0 when no file failed).
int RunBatch(const BatchRequest& request, const Context& context);

}  // namespace rastello
