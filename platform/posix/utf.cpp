/*
 * Converts text one code point at a time, with DecodeUtf8 and EncodeUtf16 as stateless steps that
 * allocate nothing and can be looped by other callers. Bad input is treated differently by
 * direction: ill-formed UTF-8 is replaced and conversion goes on, while an unpaired UTF-16
 * surrogate fails the whole conversion. The two string functions turn a failed allocation into an
 * empty optional.
 */
#include "platform/posix/utf.h"

#include <cstdint>
#include <new>

namespace rx::os::posix {

namespace {

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

size_t DecodeUtf8(std::string_view text, char32_t& codePoint) {
  const auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) {
    codePoint = lead;
    return 1;
  }
  size_t length = 0;
  char32_t value = 0;
  // The second byte's range depends on the lead: this rules out overlong forms,
  // surrogates (ED A0..BF) and values beyond U+10FFFF in one place.
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0Fu;
    // E0 80..9F would spell values below U+0800, which fit in two bytes; ED A0 would begin the
    // surrogates at U+D800.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07u;
    // F0 80..8F would spell values below U+10000, and F4 90 would start at U+110000.
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    // Lands here for a stray continuation byte, for C0 and C1, which could only begin overlong
    // forms, and for F5..FF.
    codePoint = kReplacementCharacter;
    return 1;
  }
  for (size_t i = 1; i < length; ++i) {
    if (i >= text.size()) {
      codePoint = kReplacementCharacter;
      return i;
    }
    const auto byte = static_cast<unsigned char>(text[i]);
    const bool inRange = i == 1 ? byte >= low && byte <= high : IsContinuation(byte);
    if (!inRange) {
      codePoint = kReplacementCharacter;
      // The offending byte is not consumed: E2 82 41 gives one replacement for two bytes, and the
      // next call reads 41 as "A".
      return i;
    }
    // E2 82 AC runs 0x2, 0x82, 0x20AC, six bits a step.
    value = value << 6 | (byte & 0x3Fu);
  }
  codePoint = value;
  return length;
}

int EncodeUtf16(char32_t codePoint, char16_t* out) {
  if (codePoint < 0x10000) {
    if (out) out[0] = static_cast<char16_t>(codePoint);
    return 1;
  }
  // U+1F600 leaves 0xF600: the top ten bits, 0x3D, give D83D and the low ten, 0x200, give DE00.
  const char32_t offset = codePoint - 0x10000;
  if (out) {
    out[0] = static_cast<char16_t>(0xD800 + (offset >> 10));
    out[1] = static_cast<char16_t>(0xDC00 + (offset & 0x3FF));
  }
  return 2;
}

std::optional<std::string> Utf8FromUtf16(const char16_t* text) {
  try {
    std::string out;
    for (size_t i = 0; text[i] != 0; ++i) {
      char32_t c = text[i];
      if (c >= 0xD800 && c <= 0xDBFF) {
        // Reading one unit ahead stays inside the text, as the current unit is not the terminator;
        // a terminator here fails the range test.
        const char32_t next = text[i + 1];
        if (next < 0xDC00 || next > 0xDFFF) return std::nullopt;
        c = 0x10000 + ((c - 0xD800) << 10) + (next - 0xDC00);
        // Skips the low half, which the next turn would otherwise reject as unpaired.
        ++i;
      } else if (c >= 0xDC00 && c <= 0xDFFF) {
        return std::nullopt;
      }
      if (c < 0x80) {
        out += static_cast<char>(c);
      } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
      } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
      } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
      }
    }
    return out;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

std::optional<std::u16string> Utf16FromUtf8(std::string_view text) {
  try {
    std::u16string out;
    while (!text.empty()) {
      char32_t c;
      // At least one byte goes each time, so the loop ends even on garbage.
      text.remove_prefix(DecodeUtf8(text, c));
      char16_t units[2];
      // Only the units counted are appended; the second is unset for values below U+10000.
      out.append(units, static_cast<size_t>(EncodeUtf16(c, units)));
    }
    return out;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

}  // namespace rx::os::posix
