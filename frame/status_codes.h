// The status codes the library leaves behind, with a name and a sentence each, so
// that the library, its tests and the rastello tool speak of them the same way.
// The two status words have separate tables: the same number means different
// things in each.
#pragma once

#include <cstdint>
#include <string_view>

namespace rx {

// Codes of lastColorError (GetLastColorConvertError).
enum class ColorStatus : uint32_t {
  kOk = 0,
  kCopyFailed = 1,
  kColorSpaceMismatch = 2,
  kCmykResultAllocFailed = 3,
  kInvalidArgument = 4,
  kProgressDialogFailed = 6,
  kDialogEntryMissing = 7,
  kChannelFailed = 8,
};

// Codes of lastFilterError, and of the convolution exports' status argument.
enum class FilterStatus : uint32_t {
  kOk = 0,
  kOutOfMemory = 1,
  kInvalidArgument = 8,
  kUnsupportedDepth = 13,
  kLockFailed = 17,
  kCompressedOrTagged = 18,
  kEmptyImage = 19,
  kCannotDither = 20,
};

struct StatusText {
  uint32_t code;
  std::string_view name;
  std::string_view sentence;
};

inline constexpr StatusText kColorStatusTexts[] = {
    {0, "ok", "success"},
    {1, "copy-failed", "the source image could not be copied"},
    {2, "colour-space-mismatch",
     "the colour-space id is out of range or does not match the image's colour-space tag"},
    {3, "cmyk-alloc-failed", "the 32-bit CMYK result could not be allocated"},
    {4, "invalid-argument", "an argument is missing, out of range or inconsistent with the image"},
    {6, "progress-dialog-failed", "the progress dialog could not be created"},
    {7, "dialog-entry-missing", "the parameter dialog is not available"},
    {8, "channel-failed", "a channel image could not be converted, allocated or locked"},
};

inline constexpr StatusText kFilterStatusTexts[] = {
    {0, "ok", "success"},
    {1, "out-of-memory", "a memory block could not be allocated"},
    {8, "invalid-argument", "an argument or the image header is invalid"},
    {13, "unsupported-depth", "the image's bit depth is not supported by this operation"},
    {17, "lock-failed", "a memory block could not be locked"},
    {18, "compressed-or-tagged", "the image is compressed or carries a colour-space tag"},
    {19, "empty-image", "the image has zero width or height"},
    {20, "cannot-dither", "the source depth cannot be dithered to the requested depth"},
};

constexpr std::string_view ColorStatusSentence(uint32_t code) {
  for (const auto& t : kColorStatusTexts)
    if (t.code == code) return t.sentence;
  return "unknown status";
}

constexpr std::string_view FilterStatusSentence(uint32_t code) {
  for (const auto& t : kFilterStatusTexts)
    if (t.code == code) return t.sentence;
  return "unknown status";
}

constexpr uint32_t Code(ColorStatus s) { return static_cast<uint32_t>(s); }
constexpr uint32_t Code(FilterStatus s) { return static_cast<uint32_t>(s); }

}  // namespace rx
