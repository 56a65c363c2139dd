/*
 * Holds the plumbing the commands share: mapping exceptions to messages and exit codes, checking
 * and writing files, and looking up colour models. Failures travel as exceptions: the FailWith
 * functions throw OperationError, and DescribeCurrentException later turns whatever was thrown
 * into one line and a code. The save functions print their "wrote" lines only after the write has
 * gone through. The colour-model functions all read one constant table.
 */
#include "commands/common.h"

#include <cctype>
#include <cstdio>
#include <new>

#include "cli/interrupt.h"
#include "frame/status_codes.h"
#include "image_io/io_progress.h"

namespace rastello {

// Works by rethrowing the exception in flight, so it may only be called from inside a catch block;
// elsewhere the bare throw would terminate the program. The specific types must stay ahead of
// std::exception, which would otherwise catch UsageError and OperationError first and return 1.
int DescribeCurrentException(std::string_view command, std::string* message) {
  const std::string prefix = "rastello " + std::string(command) + ": ";
  message->clear();
  try {
    throw;
  } catch (const InterruptedBySignal&) {
    return -1;
  } catch (const Interrupted&) {
    return -1;
  } catch (const UsageError& e) {
    *message = prefix + e.what();
    return 2;
  } catch (const OperationError& e) {
    *message = e.what();
    // No prefix is added, since these messages already begin with the command's name.
    return 3;
  } catch (const ImageError& e) {
    *message = prefix + e.what();
    return 4;
  } catch (const std::bad_alloc&) {
    *message = prefix + "out of memory";
    return 4;
  } catch (const std::exception& e) {
    *message = prefix + "unexpected error: " + e.what();
    return 1;
  } catch (...) {
    *message = prefix + "unexpected error";
    return 1;
  }
}

void CheckInOut(const std::string& in, const std::string& out, const Context& context,
                bool tagged) {
  if (context.optionsOnly) return;  // the files are checked when each one is run
  // The output's name is checked even with --in-place; only the same-file test is dropped.
  CheckOutputName(out, tagged);
  if (!context.inPlace) CheckNotSameFile(in, out);
}

Block LoadInput(const std::string& path) { return Block(ToBlock(ReadImageFile(path))); }

void SaveDib(const std::string& path, const DibView& dib, const Context& context) {
  WriteImageFile(path, dib);
  if (!context.quiet)
    std::printf("wrote %s (%d x %d, %u bits)\n", path.c_str(), dib.width(), dib.height(),
                unsigned(dib.bitCount()));
}

void SaveResult(const std::string& path, Block result, const Context& context) {
  WithBlockDib(result.get(), [&](const DibView& dib) { SaveDib(path, dib, context); });
}

// paths and results must have equal lengths, as both are indexed by i. The handles stay the
// caller's to free.
void SaveResults(const std::vector<std::string>& paths, const std::vector<HGLOBAL>& results,
                 const Context& context) {
  OutputSet set;
  std::vector<std::string> lines;
  for (size_t i = 0; i < paths.size(); ++i) {
    WithBlockDib(results[i], [&](const DibView& dib) {
      set.Add(paths[i], dib);
      lines.push_back("wrote " + paths[i] + " (" + std::to_string(dib.width()) + " x " +
                      std::to_string(dib.height()) + ", " + std::to_string(dib.bitCount()) +
                      " bits)\n");
    });
  }
  // The "wrote" lines are held back until this succeeds, so none is printed for a set that was not
  // put in place.
  set.Commit();
  if (!context.quiet)
    for (const auto& line : lines) std::fputs(line.c_str(), stdout);
}

namespace {
// A given detail wins over the stock sentence, and a non-zero status is always appended. Status 0
// without a detail gets a general sentence.
[[noreturn]] void Fail(std::string_view command, std::string_view sentence, uint32_t status,
                       std::string_view detail) {
  std::string message(command);
  message += ": ";
  if (status == 0) {
    message += detail.empty() ? std::string_view("the operation failed and the library gave no reason")
                              : detail;
  } else {
    message += detail.empty() ? sentence : detail;
    message += " (status " + std::to_string(status) + ")";
  }
  throw OperationError(message);
}
}  // namespace

void FailWithColorStatus(std::string_view command, uint32_t status, std::string_view detail) {
  Fail(command, rx::ColorStatusSentence(status), status, detail);
}

void FailWithFilterStatus(std::string_view command, uint32_t status, std::string_view detail) {
  Fail(command, rx::FilterStatusSentence(status), status, detail);
}

// The table is built once, on first use, and lives until the program ends, so the spans,
// references and pointers handed out stay valid. C++ makes that first use safe when batch threads
// arrive together.
std::span<const ColorSpace> ColorSpaces() {
  static const std::vector<ColorSpace> spaces = {
      {"rgb", 1, 0, {"red", "green", "blue"}},
      {"yuv", 2, 10, {"Y", "U", "V"}},
      {"cmy", 3, 11, {"cyan", "magenta", "yellow"}},
      {"cmyk", 4, 12, {"cyan", "magenta", "yellow", "black"}},
      {"yiq", 5, 13, {"Y", "I", "Q"}},
      {"hsv", 6, 14, {"hue", "saturation", "value"}},
      {"hsi", 7, 15, {"hue", "saturation", "intensity"}},
      {"xyz", 8, 16, {"X", "Y", "Z"}},
      {"lab", 9, 17, {"L", "a", "b"}},
      {"cmyk-ucr", 10, 12, {"cyan", "magenta", "yellow", "black"}},
  };
  return spaces;
}

const ColorSpace& ColorSpaceNamed(const std::string& name) {
  std::string lower = name;
  // The cast to unsigned char is needed because tolower is undefined for negative values, which a
  // plain char may hold for non-ASCII bytes.
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const auto& s : ColorSpaces())
    if (s.name == lower) return s;
  throw UsageError("unknown colour model '" + name + "' (one of " + ColorSpaceNames() + ")");
}

// The first match wins, so "cmyk" must stay ahead of "cmyk-ucr" in the table. Tag 0 gives rgb, and
// an unknown tag gives null.
const ColorSpace* ColorSpaceForTag(uint32_t tag) {
  for (const auto& s : ColorSpaces())
    if (s.tag == tag) return &s;  // tag 12 names plain CMYK, the space that reads it back
  return nullptr;
}

// For CMYK this maps cyan 0 to 3, magenta 1 to 0, yellow 2 to 1 and black 3 to 2; three-channel
// models keep their order.
size_t LibraryChannel(const ColorSpace& space, size_t i) {
  // The library hands four-channel models over as M, Y, K, C.
  return space.channels.size() == 4 ? (i + 3) % 4 : i;
}

std::string ColorSpaceNames() {
  std::string names;
  for (const auto& s : ColorSpaces()) names += (names.empty() ? "" : ", ") + std::string(s.name);
  return names;
}

}  // namespace rastello
