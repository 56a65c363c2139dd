// The options every command shares about files: --quality (JPEG output),
// --png-compression, --format (the output format where the name has no known
// extension, as for "-", standard output) and --verbose (say how inputs are
// widened for the operation). They may appear anywhere after the command.
#pragma once

#include <string>
#include <vector>

namespace rastello {

// Takes these options out of `args`, checks their values (UsageError) and
// applies them to the codecs for this run; returns the remaining arguments.
std::vector<std::string> TakeCodecOptions(const std::vector<std::string>& args);

// Their lines for --help.
extern const char* const kCodecOptionsHelp;

}  // namespace rastello
