// rastello: runs the library's operations on picture files, one file or many.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/codec_options.h"
#include "cli/interrupt.h"
#include "commands/batch.h"
#include "commands/common.h"
#include "commands/progress_bar.h"
#include "commands/registry.h"
#include "entry/main.h"
#include "system/terminal.h"

namespace rastello {

std::span<const Command> AllCommands() {
  static const Command* const kAll[] = {
      &kConvertCommand,       &kSplitCommand,      &kMergeCommand,  &kBrightnessContrastCommand,
      &kHueSaturationCommand, &kCmykLevelsCommand, &kGammaCommand,  &kDesaturateCommand,
      &kReplaceColorCommand,  &kFilterCommand,     &kDitherCommand, &kSheetCommand,
      &kPixelCommand,         &kVersionCommand};
  // Filled on the first call and not changed afterwards, so the spans returned and pointers to
  // their elements stay valid. The order of kAll is the order in the usage text.
  static std::vector<Command> commands;
  if (commands.empty())
    for (const Command* c : kAll) commands.push_back(*c);
  return commands;
}

namespace {

constexpr const char* kCommonOptions =
    "\noptions of every command:\n"
    "  --quiet, -q      no progress bar and no \"wrote\" lines (errors are still shown)\n"
    "  --in-place       OUT may be the input file itself (it is replaced whole when\n"
    "                   done); without it, an OUT that is IN (also through a link) is\n"
    "                   refused\n"
    "  --help, -h       this text\n"
    "many files at once (commands that take IN OUT):\n"
    "  rastello COMMAND [options] --out-dir DIR [--suffix S] [--jobs N] [--overwrite] IN...\n"
    "  --out-dir DIR    write each result to DIR/NAME, NAME being the input's name\n"
    "  --suffix S       added to NAME before its extension (default none); a suffix\n"
    "                   with an extension of its own (\"-bw.png\") also sets the format\n"
    "  --jobs N         files at a time, 1..1024 (default: the number of processors)\n"
    "  --overwrite      replace outputs that exist (default: skip them)\n";

void PrintUsage(FILE* out) {
  std::fprintf(out,
               "usage: rastello COMMAND IN OUT [options]\n"
               "       rastello COMMAND [options] --out-dir DIR [--suffix S] [--jobs N] IN...\n"
               "       rastello COMMAND --help | rastello --help | rastello --version\n\n"
               "Runs Rastellox operations on BMP, PNG, JPEG and TIFF files. Inputs are never\n"
               "changed (unless --in-place); an output is written whole or not at all, by its\n"
               "extension (.bmp, .png, .jpg, .tif). Exit codes: 0 done, 1 unexpected error, 2 bad\n"
               "arguments, 3 the operation failed, 4 a file could not be read or written or\n"
               "memory ran out, 128+N stopped by signal N (130 Ctrl-C, 143 TERM, 129 HUP).\n"
               "A run stopped by a signal has written nothing: the outputs are put in place in\n"
               "one last step (split's channel files all together), and a signal after it no\n"
               "longer stops the run (exit 0). A batch keeps the files it finished.\n\n"
               "commands:\n");
  for (const auto& c : AllCommands()) std::fprintf(out, "  %s\n", std::string(c.synopsis).c_str());
  std::fprintf(out, "%s\n%s", kCommonOptions, kCodecOptionsHelp);
}

void PrintVersion() {
  // Zeroed first, so that the text is an empty string if nothing is written to it.
  char text[32] = {};
  GetRastelloVersion(text, sizeof text);
  std::printf("rastello, Rastellox %s\n", text);
}

// Takes "--name VALUE" or "--name=VALUE" at args[i]; true if it matched.
bool TakeValue(const std::vector<std::string>& args, size_t& i, const std::string& name,
               std::string& value) {
  const std::string& a = args[i];
  if (a == name) {
    // A name in last place has no value to take; the UsageError ends in exit code 2.
    if (i + 1 >= args.size()) throw UsageError(name + " needs a value");
    // Moves the caller's index on to the value, so that its loop does not read the value as an
    // argument of its own.
    value = args[++i];
    return true;
  }
  // Compares the name together with its equals sign, so "--jobs=4" gives "4" while "--jobsx" does
  // not match. "--jobs=" gives an empty value.
  if (a.size() > name.size() && a.compare(0, name.size() + 1, name + "=") == 0) {
    value = a.substr(name.size() + 1);
    return true;
  }
  return false;
}

int Run(const std::vector<std::string>& args) {
  if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    // Help that was asked for goes to stdout with code 0; a call without arguments is an error and
    // goes to stderr with code 2.
    PrintUsage(args.empty() ? stderr : stdout);
    return args.empty() ? 2 : 0;
  }
  if (args[0] == "--version" || args[0] == "-V") {
    PrintVersion();
    return 0;
  }
  const Command* command = nullptr;
  // The pointer kept here refers to AllCommands' static storage, so it remains good after the
  // loop.
  for (const auto& c : AllCommands())
    if (c.name == args[0]) command = &c;
  if (!command) {
    std::fprintf(stderr, "rastello: unknown command '%s' (try rastello --help)\n", args[0].c_str());
    return 2;
  }
  const std::string name(command->name);
  std::vector<std::string> rest;
  Context context;
  BatchRequest batch;
  batch.command = command;
  bool batchMode = false;
  std::string value;
  try {
    // Options common to the commands are picked out wherever they stand, and the other words keep
    // their order in rest. Help returns at once, before later arguments are looked at.
    for (size_t i = 1; i < args.size(); ++i) {
      if (args[i] == "--help" || args[i] == "-h") {
        std::printf("usage: rastello %s\n\n%s", std::string(command->synopsis).c_str(),
                    std::string(command->help).c_str());
        if (command->inOut) std::printf("%s\n%s", kCommonOptions, kCodecOptionsHelp);
        return 0;
      }
      if (args[i] == "--quiet" || args[i] == "-q") {
        context.quiet = true;
      } else if (args[i] == "--in-place") {
        context.inPlace = true;
      } else if (args[i] == "--overwrite") {
        batch.overwrite = true;
        // Each batch option switches the mode on, even without --out-dir, so that a lone
        // --overwrite is refused below and not silently ignored.
        batchMode = true;
      } else if (TakeValue(args, i, "--out-dir", value)) {
        batch.outDir = value;
        batchMode = true;
      } else if (TakeValue(args, i, "--suffix", value)) {
        batch.suffix = value;
        batchMode = true;
      } else if (TakeValue(args, i, "--jobs", value)) {
        batch.jobs = unsigned(ParseInteger(value, "--jobs", 1, 1024));
        batchMode = true;
      } else {
        rest.push_back(args[i]);
      }
    }
    // The bar is drawn only on a terminal, so a redirected error stream does not collect it.
    context.progress = !context.quiet && sys::ErrorStreamIsTerminal();
    // Done for both modes, and before the batch code below sorts the remaining words into inputs
    // and options.
    rest = TakeCodecOptions(rest);
    if (batchMode) {
      if (!command->inOut) throw UsageError("runs on one set of files only (no --out-dir)");
      if (batch.outDir.empty()) throw UsageError("--suffix, --jobs and --overwrite need --out-dir");
      // The suffix becomes part of a file name, and a slash in it would lead to another folder.
      if (batch.suffix.find('/') != std::string::npos)
        throw UsageError("--suffix must not contain '/'");
      // The inputs are the words that are not options. The options of the commands
      // that take IN OUT all take a value, so "--name" is followed by its value.
      bool onlyInputs = false;
      for (size_t i = 0; i < rest.size(); ++i) {
        // The first "--" is dropped and the words after it are inputs, even those that begin with
        // two dashes.
        if (!onlyInputs && rest[i] == "--") {
          onlyInputs = true;
          continue;
        }
        if (onlyInputs || rest[i].rfind("--", 0) != 0) {
          batch.inputs.push_back(rest[i]);
          continue;
        }
        batch.options.push_back(rest[i]);
        // "--x 5 a.png" gives the options "--x" and "5" and the input a.png; in "--x=5 a.png" the
        // value is in the same word, so the next one is not taken.
        if (rest[i].find('=') == std::string::npos && i + 1 < rest.size())
          batch.options.push_back(rest[++i]);
      }
      // The check that follows reads inputs[0], so an empty list has to be refused first.
      if (batch.inputs.empty()) throw UsageError("--out-dir needs input files");
      // The folder and the format, checked once before any work.
      CheckOutputName(BatchOutputName(batch.inputs[0], batch.outDir, batch.suffix));
      return RunBatch(batch, context);
    }
    // From here on a single run only, since a batch has returned above.
    context.cancellable = true;
    SetCommitEndsRun(true);
    // Declared before scope, which holds its address, so that it is destroyed after it.
    TerminalIoObserver observer(name, context.progress);
    ScopedIoObserver scope(&observer);
    return command->run(rest, context);
  } catch (...) {
    std::string message;
    // Has to be called inside this handler, while the exception is current. A negative code stands
    // for a stop by a signal; other values are returned as the exit code.
    int code = DescribeCurrentException(name, &message);
    if (code < 0) {
      int sig = PendingSignal();
      // Takes the bar off the terminal first so that the message starts on a clean line.
      if (context.progress) ClearBar();
      std::fprintf(stderr, "rastello %s: stopped by signal %d (%s); no unfinished output is left\n",
                   name.c_str(), sig, SignalName(sig));
      return ExitCodeForSignal(sig);
    }
    std::fprintf(stderr, "%s\n", message.c_str());
    // Only wrong arguments bring the synopsis; for other failures it would not help.
    if (code == 2)
      std::fprintf(stderr, "usage: rastello %s\n", std::string(command->synopsis).c_str());
    return code;
  }
}

}  // namespace

int Main(int argc, char** argv) {
  // Comes before any work, so that a signal during the run meets the handlers.
  InstallSignalHandlers();
  int code;
  try {
    // Skips the program's name, so args[0] in Run is the command.
    code = Run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (...) {
    // Only the message itself could fail here (out of memory while reporting).
    std::fputs("rastello: out of memory\n", stderr);
    // The code the usage text gives for running out of memory.
    code = 4;
  }
  // Pushes out buffered help or version text before returning; the exit code is already settled.
  std::fflush(stdout);
  // A signal after the output was complete does not undo it: the run succeeded.
  return code;
}

}  // namespace rastello
