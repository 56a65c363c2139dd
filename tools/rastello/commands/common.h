// What every subcommand shares: the command table, loading the input picture
// into a block, saving a result, turning a status code into a sentence, and the
// colour-model names.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/options.h"
#include "image_io/image_file.h"
#include "rastellox/rastellox.h"

namespace rastello {

struct Context {
  bool quiet = false;        // no progress bar, no "wrote" lines
  bool progress = false;     // draw a progress bar (stderr is a terminal and not quiet)
  bool cancellable = false;  // a single-file run: operations run with the progress dialog,
                             // so that a signal cancels them
  bool inPlace = false;      // the output may be the input file itself
  bool optionsOnly = false;  // a batch's check of its options, made once before any file:
                             // the command reads its option values and touches no file
};

using CommandFn = int (*)(const std::vector<std::string>& args, const Context& context);
struct Command {
  std::string_view name;
  std::string_view synopsis;
  std::string_view help;  // options with the ranges of every value
  CommandFn run;
  // Takes IN OUT first, so it also runs over many files (--out-dir). Such commands
  // have no switches of their own: every option takes a value, which is how the
  // batch form tells the options' values from the input names.
  bool inOut = false;
};
std::span<const Command> AllCommands();

// An operation that failed: the message names the command and the status.
struct OperationError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The exception being handled as one line for a person (without a trailing
// newline) and the exit code: 2 bad arguments, 3 the operation failed, 4 a file
// could not be read or written or memory ran out, 1 anything unexpected; -1 when
// the work was stopped by a signal (the message is then empty).
int DescribeCurrentException(std::string_view command, std::string* message);

// A block the tool owns; freed on destruction.
class Block {
 public:
  Block() = default;
  explicit Block(HGLOBAL h) : h_(h) {}
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  Block(Block&& o) noexcept : h_(o.h_) { o.h_ = nullptr; }
  Block& operator=(Block&& o) noexcept {
    if (this != &o) {
      Reset();
      h_ = o.h_;
      o.h_ = nullptr;
    }
    return *this;
  }
  ~Block() { Reset(); }
  HGLOBAL get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }
  void Reset() {
    if (h_) GlobalFree(h_);
    h_ = nullptr;
  }
  // Gives up ownership without freeing (the handle is owned elsewhere).
  HGLOBAL Release() {
    HGLOBAL h = h_;
    h_ = nullptr;
    return h;
  }

 private:
  HGLOBAL h_ = nullptr;
};

// The checks made before any work: the output's name and folder, and (unless
// --in-place) that the output is not the input.
void CheckInOut(const std::string& in, const std::string& out, const Context& context,
                bool tagged = false);

// True in a batch's check of its options (Context::optionsOnly): called once every
// option value is read, and the command then returns at once.
inline bool OnlyCheckingOptions(const Context& context) { return context.optionsOnly; }

Block LoadInput(const std::string& path);
// Writes the picture a result block holds, encoded from the block itself (no
// copy); prints what it wrote unless quiet. The block is freed when written (free
// the input before calling, so that only the result and its file are held).
void SaveResult(const std::string& path, Block result, const Context& context);
void SaveDib(const std::string& path, const DibView& dib, const Context& context);
// Writes several results that belong together (split's channels): all are put in
// place at once, so a signal leaves either every one of them or none.
void SaveResults(const std::vector<std::string>& paths, const std::vector<HGLOBAL>& results,
                 const Context& context);

// "<command>: <sentence> (status N)" for a colour-status or filter-status code;
// a status of 0 (the library did not say) is left out, and `detail` then says what
// went wrong.
[[noreturn]] void FailWithColorStatus(std::string_view command, uint32_t status,
                                      std::string_view detail = {});
[[noreturn]] void FailWithFilterStatus(std::string_view command, uint32_t status,
                                       std::string_view detail = {});

// Colour spaces by name, as the image operations number them (1..10).
struct ColorSpace {
  std::string_view name;
  uint32_t id;
  uint32_t tag;                       // biCompression of an image in this space
  std::vector<std::string_view> channels;  // in the model's own order (C, M, Y, K)
};
std::span<const ColorSpace> ColorSpaces();
const ColorSpace& ColorSpaceNamed(const std::string& name);  // throws UsageError
const ColorSpace* ColorSpaceForTag(uint32_t tag);
std::string ColorSpaceNames();
// Which of the channels SplitColorChannels returns is the model's channel `i`.
size_t LibraryChannel(const ColorSpace& space, size_t i);

}  // namespace rastello
