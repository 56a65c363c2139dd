// UTF-8 and UTF-16 conversions for the backend's file names and text.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace rx::os::posix {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// Decodes the code point at the start of `text` (which must not be empty) into
// `codePoint` and returns the bytes it took. An ill-formed sequence (overlong,
// surrogate, beyond U+10FFFF, cut short) decodes as U+FFFD and takes its maximal
// well-formed prefix, or one byte, so that decoding always moves on.
size_t DecodeUtf8(std::string_view text, char32_t& codePoint);

// Appends the UTF-16 form of a code point (a surrogate pair above U+FFFF).
// Returns the units it takes: 1 or 2. `out` may be null to count only.
int EncodeUtf16(char32_t codePoint, char16_t* out);

// The UTF-8 form of a terminated UTF-16 text; empty when it holds an unpaired
// surrogate (no file name can be spelled with one) or memory runs out.
std::optional<std::string> Utf8FromUtf16(const char16_t* text);

// The UTF-16 form of UTF-8 text, ill-formed sequences replaced; empty when memory
// runs out.
std::optional<std::u16string> Utf16FromUtf8(std::string_view text);

}  // namespace rx::os::posix
