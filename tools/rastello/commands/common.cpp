#include "commands/common.h"

#include <cctype>
#include <cstdio>

#include "frame/status_codes.h"

namespace rastello {

Block LoadInput(const std::string& path) { return Block(ToBlock(ReadImageFile(path))); }

void SaveDib(const std::string& path, const Dib& dib, const Context& context) {
  WriteImageFile(path, dib);
  if (!context.quiet)
    std::printf("wrote %s (%d x %d, %u bits)\n", path.c_str(), dib.width(), dib.height(),
                unsigned(dib.bitCount()));
}

void SaveResult(const std::string& path, HGLOBAL result, const Context& context) {
  SaveDib(path, FromBlock(result), context);
}

namespace {
[[noreturn]] void Fail(std::string_view command, std::string_view sentence, uint32_t status,
                       std::string_view detail) {
  std::string message(command);
  message += ": ";
  message += detail.empty() ? sentence : detail;
  message += " (status " + std::to_string(status) + ")";
  throw OperationError(message);
}
}  // namespace

void FailWithColorStatus(std::string_view command, uint32_t status, std::string_view detail) {
  Fail(command, rx::ColorStatusSentence(status), status, detail);
}

void FailWithFilterStatus(std::string_view command, uint32_t status, std::string_view detail) {
  Fail(command, rx::FilterStatusSentence(status), status, detail);
}

std::span<const ColorSpace> ColorSpaces() {
  static const std::vector<ColorSpace> spaces = {
      {"rgb", 1, 0, {"red", "green", "blue"}},
      {"yuv", 2, 10, {"Y", "U", "V"}},
      {"cmy", 3, 11, {"cyan", "magenta", "yellow"}},
      {"cmyk", 4, 12, {"magenta", "yellow", "black", "cyan"}},
      {"yiq", 5, 13, {"Y", "I", "Q"}},
      {"hsv", 6, 14, {"hue", "saturation", "value"}},
      {"hsi", 7, 15, {"hue", "saturation", "intensity"}},
      {"xyz", 8, 16, {"X", "Y", "Z"}},
      {"lab", 9, 17, {"L", "a", "b"}},
      {"cmyk-ucr", 10, 12, {"magenta", "yellow", "black", "cyan"}},
  };
  return spaces;
}

const ColorSpace& ColorSpaceNamed(const std::string& name) {
  std::string lower = name;
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const auto& s : ColorSpaces())
    if (s.name == lower) return s;
  throw UsageError("unknown colour model '" + name + "' (one of " + ColorSpaceNames() + ")");
}

const ColorSpace* ColorSpaceForTag(uint32_t tag) {
  for (const auto& s : ColorSpaces())
    if (s.tag == tag) return &s;  // tag 12 names plain CMYK, the space that reads it back
  return nullptr;
}

std::string ColorSpaceNames() {
  std::string names;
  for (const auto& s : ColorSpaces()) names += (names.empty() ? "" : ", ") + std::string(s.name);
  return names;
}

}  // namespace rastello
