// rastello: runs the library's operations on BMP and PNG files.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/codec_options.h"
#include "commands/common.h"
#include "commands/registry.h"
#include "entry/main.h"

namespace rastello {

std::span<const Command> AllCommands() {
  static const Command* const kAll[] = {
      &kConvertCommand,    &kSplitCommand,       &kMergeCommand,          &kBrightnessContrastCommand,
      &kHueSaturationCommand, &kCmykLevelsCommand, &kGammaCommand,        &kDesaturateCommand,
      &kReplaceColorCommand, &kFilterCommand,     &kDitherCommand,        &kSheetCommand,
      &kPixelCommand,      &kVersionCommand};
  static std::vector<Command> commands;
  if (commands.empty())
    for (const Command* c : kAll) commands.push_back(*c);
  return commands;
}

namespace {

void PrintUsage(FILE* out) {
  std::fprintf(out,
               "usage: rastello COMMAND [ARGS] [--quiet]\n"
               "       rastello COMMAND --help\n\n"
               "Runs Rastellox operations on BMP and PNG files. Inputs are never changed;\n"
               "an output is written whole or not at all, by its extension (.bmp or .png).\n\n"
               "commands:\n");
  for (const auto& c : AllCommands()) std::fprintf(out, "  %s\n", std::string(c.synopsis).c_str());
}

}  // namespace

int Main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    PrintUsage(args.empty() ? stderr : stdout);
    return args.empty() ? 2 : 0;
  }
  const Command* command = nullptr;
  for (const auto& c : AllCommands())
    if (c.name == args[0]) command = &c;
  if (!command) {
    std::fprintf(stderr, "rastello: unknown command '%s' (try rastello --help)\n", args[0].c_str());
    return 2;
  }
  std::vector<std::string> rest;
  Context context;
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--help" || args[i] == "-h") {
      std::printf("usage: rastello %s\n\n%s\n%s", std::string(command->synopsis).c_str(),
                  std::string(command->help).c_str(), kCodecOptionsHelp);
      return 0;
    }
    if (args[i] == "--quiet" || args[i] == "-q")
      context.quiet = true;
    else
      rest.push_back(args[i]);
  }
  context.progress = !context.quiet && isatty(STDERR_FILENO);
  try {
    rest = TakeCodecOptions(rest);
    return command->run(rest, context);
  } catch (const UsageError& e) {
    std::fprintf(stderr, "rastello %s: %s\nusage: rastello %s\n", args[0].c_str(), e.what(),
                 std::string(command->synopsis).c_str());
    return 2;
  } catch (const OperationError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 3;
  } catch (const ImageError& e) {
    std::fprintf(stderr, "rastello %s: %s\n", args[0].c_str(), e.what());
    return 4;
  }
}

}  // namespace rastello

