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
  bool quiet = false;     // no progress bar, no "wrote" lines
  bool progress = false;  // draw a progress bar (stderr is a terminal and not quiet)
};

using CommandFn = int (*)(const std::vector<std::string>& args, const Context& context);
struct Command {
  std::string_view name;
  std::string_view synopsis;
  std::string_view help;  // options with the ranges of every value
  CommandFn run;
};
std::span<const Command> AllCommands();

// An operation that failed: the message names the command and the status.
struct OperationError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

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

Block LoadInput(const std::string& path);
// Writes the picture a result block holds; prints what it wrote unless quiet.
void SaveResult(const std::string& path, HGLOBAL result, const Context& context);
void SaveDib(const std::string& path, const Dib& dib, const Context& context);

// "<command>: <sentence> (status N)" for a colour-status or filter-status code.
[[noreturn]] void FailWithColorStatus(std::string_view command, uint32_t status,
                                      std::string_view detail = {});
[[noreturn]] void FailWithFilterStatus(std::string_view command, uint32_t status,
                                       std::string_view detail = {});

// Colour spaces by name, as the image operations number them (1..10).
struct ColorSpace {
  std::string_view name;
  uint32_t id;
  uint32_t tag;                       // biCompression of an image in this space
  std::vector<std::string_view> channels;
};
std::span<const ColorSpace> ColorSpaces();
const ColorSpace& ColorSpaceNamed(const std::string& name);  // throws UsageError
const ColorSpace* ColorSpaceForTag(uint32_t tag);
std::string ColorSpaceNames();

}  // namespace rastello
