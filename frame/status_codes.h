// The status codes the library leaves behind, with a name and a sentence each, so
// that the library, its tests and the rastello tool speak of them the same way.
// Each status word has one list below: number, enumerator, name and sentence are
// written once, and the enum and the text table are both made from it. The two
// words keep separate lists: the same number means different things in each.
#pragma once

#include <cstdint>
#include <string_view>

// Codes of lastColorError (GetLastColorConvertError).
#define RX_COLOR_STATUS_LIST(X)                                                          \
  X(0, kOk, "ok", "success")                                                             \
  X(1, kCopyFailed, "copy-failed", "the source image could not be copied")               \
  X(2, kColorSpaceMismatch, "colour-space-mismatch",                                     \
    "the colour-space id is out of range or does not match the image's colour-space tag") \
  X(3, kCmykResultAllocFailed, "cmyk-alloc-failed",                                      \
    "the 32-bit CMYK result could not be allocated")                                     \
  X(4, kInvalidArgument, "invalid-argument",                                             \
    "an argument is missing, out of range or inconsistent with the image")               \
  X(6, kProgressDialogFailed, "progress-dialog-failed",                                  \
    "the progress dialog could not be created")                                          \
  X(7, kDialogEntryMissing, "dialog-entry-missing", "the parameter dialog is not available") \
  X(8, kChannelFailed, "channel-failed",                                                 \
    "a channel image could not be converted, allocated or locked")

// Codes of lastFilterError, and of the convolution exports' status argument.
#define RX_FILTER_STATUS_LIST(X)                                                         \
  X(0, kOk, "ok", "success")                                                             \
  X(1, kOutOfMemory, "out-of-memory", "a memory block could not be allocated")           \
  X(8, kInvalidArgument, "invalid-argument", "an argument or the image header is invalid") \
  X(13, kUnsupportedDepth, "unsupported-depth",                                          \
    "the image's bit depth is not supported by this operation")                          \
  X(17, kLockFailed, "lock-failed", "a memory block could not be locked")                \
  X(18, kCompressedOrTagged, "compressed-or-tagged",                                     \
    "the image is compressed or carries a colour-space tag")                             \
  X(19, kEmptyImage, "empty-image", "the image has zero width or height")                \
  X(20, kCannotDither, "cannot-dither",                                                  \
    "the source depth cannot be dithered to the requested depth")

namespace rx {

#define RX_STATUS_ENUMERATOR(number, id, name, sentence) id = number,
#define RX_STATUS_TEXT(number, id, name, sentence) {number, name, sentence},

enum class ColorStatus : uint32_t { RX_COLOR_STATUS_LIST(RX_STATUS_ENUMERATOR) };
enum class FilterStatus : uint32_t { RX_FILTER_STATUS_LIST(RX_STATUS_ENUMERATOR) };

struct StatusText {
  uint32_t code;
  std::string_view name;
  std::string_view sentence;
};

inline constexpr StatusText kColorStatusTexts[] = {RX_COLOR_STATUS_LIST(RX_STATUS_TEXT)};
inline constexpr StatusText kFilterStatusTexts[] = {RX_FILTER_STATUS_LIST(RX_STATUS_TEXT)};

#undef RX_STATUS_ENUMERATOR
#undef RX_STATUS_TEXT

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

static_assert(Code(ColorStatus::kChannelFailed) == 8 && Code(FilterStatus::kCannotDither) == 20);

}  // namespace rx
