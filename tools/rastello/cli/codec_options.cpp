/*
 * Splits the shared file options from a command line, so that the command's own parser sees only
 * the rest, in the original order. TakeCodecOptions reads all arguments before it applies
 * anything, so a UsageError leaves the codec settings untouched. Each successful call sets every
 * setting, using the defaults for options not given.
 */
#include "cli/codec_options.h"

#include "cli/options.h"
#include "image_io/codecs.h"
#include "image_io/promote.h"

namespace rastello {

const char* const kCodecOptionsHelp =
    "file options (every command):\n"
    "  --quality Q           JPEG output quality, 1..100 (default 90)\n"
    "  --png-compression N   PNG output zlib level, 0..9 (default 1: fast; 9: smallest)\n"
    "  --format F            output format where the name has no known extension, as\n"
    "                        for '-' (standard output): bmp, png, jpeg, tiff\n"
    "  --verbose             say when an input is widened to the depth an operation reads\n"
    "Inputs are recognised by their content (BMP, PNG, JPEG, TIFF; '-' reads standard\n"
    "input); outputs are written by their extension (.bmp, .png, .jpg/.jpeg, .tif/.tiff).\n";

std::vector<std::string> TakeCodecOptions(const std::vector<std::string>& args) {
  CodecOptions options;
  ImageFormat format = ImageFormat::kUnknown;
  bool verbose = false;
  std::vector<std::string> rest;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i], value;
    bool inlineValue = false;
    // rfind at position 0 tests for a leading "--": "--quality=80" splits into "--quality" and
    // "80", while a file named "a=b.png" stays whole.
    if (auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
      inlineValue = true;
    }
    if (name == "--verbose") {
      if (inlineValue) throw UsageError("--verbose takes no value");
      verbose = true;
      continue;
    }
    if (name != "--quality" && name != "--png-compression" && name != "--format") {
      // Passes on the argument as typed, not the split name, so an inline value survives for the
      // next parser.
      rest.push_back(args[i]);
      continue;
    }
    if (!inlineValue) {
      if (i + 1 >= args.size()) throw UsageError(name + " needs a value");
      // Stepping i here keeps the value from being read as an argument itself. A repeated option
      // overwrites the earlier one.
      value = args[++i];
    }
    if (name == "--quality") {
      options.jpegQuality = static_cast<int>(ParseInteger(value, "--quality", 1, 100));
    } else if (name == "--png-compression") {
      options.pngCompression = static_cast<int>(ParseInteger(value, "--png-compression", 0, 9));
    } else {
      format = FormatNamed(value);
      if (format == ImageFormat::kUnknown)
        throw UsageError("--format must be bmp, png, jpeg or tiff, not '" + value + "'");
    }
  }
  SetCodecOptions(options);
  SetForcedOutputFormat(format);
  SetVerbose(verbose);
  return rest;
}

}  // namespace rastello
