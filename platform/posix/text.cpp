// The system's 8-bit text to UTF-16, as MultiByteToWideChar with the ANSI code
// page: here the locale's multibyte encoding. UTF-8, and the plain "C" locale
// (whose ASCII is a subset of it), are decoded directly, the same in every thread;
// any other encoding goes through mbrtowc.
#include <langinfo.h>

#include <climits>
#include <cstring>
#include <cwchar>
#include <string_view>

#include "platform/os.h"
#include "platform/posix/utf.h"

namespace rx::os {

namespace {

bool LocaleIsUtf8OrPlain() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset == nullptr || std::strcmp(codeset, "UTF-8") == 0 ||
         std::strcmp(codeset, "ANSI_X3.4-1968") == 0 || std::strcmp(codeset, "ASCII") == 0;
}

// Writes the units of one code point when they fit; counts them in any case.
// False once the output is full.
bool Emit(char32_t codePoint, char16_t* out, int capacity, int& written) {
  char16_t units[2];
  const int n = posix::EncodeUtf16(codePoint, units);
  if (capacity != 0) {
    if (n > capacity - written) return false;
    for (int i = 0; i < n; ++i) out[written + i] = units[i];
  }
  written += n;
  return true;
}

}  // namespace

// Windows semantics: `bytes` of -1 means up to and including the terminator;
// `capacity` 0 asks for the units needed and writes nothing; a buffer too small
// yields 0. Ill-formed input becomes U+FFFD.
int MultiByteToWideChar(const char* text, int bytes, char16_t* out, int capacity) {
  if (text == nullptr || bytes == 0 || bytes < -1 || capacity < 0) return 0;
  if (capacity > 0 && out == nullptr) return 0;
  const size_t length = bytes == -1 ? std::strlen(text) + 1 : static_cast<size_t>(bytes);
  std::string_view rest(text, length);
  int written = 0;
  if (LocaleIsUtf8OrPlain()) {
    while (!rest.empty()) {
      char32_t c;
      rest.remove_prefix(posix::DecodeUtf8(rest, c));
      if (!Emit(c, out, capacity, written)) return 0;
      if (written == INT_MAX) return 0;
    }
    return written;
  }
  std::mbstate_t state{};
  while (!rest.empty()) {
    wchar_t wide = 0;
    size_t used = std::mbrtowc(&wide, rest.data(), rest.size(), &state);
    char32_t c = static_cast<char32_t>(wide);
    if (used == static_cast<size_t>(-1) || used == static_cast<size_t>(-2)) {
      // Ill-formed or cut short: one replacement, move on a byte, start afresh.
      c = posix::kReplacementCharacter;
      used = 1;
      state = std::mbstate_t{};
    } else if (used == 0) {
      used = 1;  // the terminator
    }
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = posix::kReplacementCharacter;
    rest.remove_prefix(used);
    if (!Emit(c, out, capacity, written)) return 0;
    if (written == INT_MAX) return 0;
  }
  return written;
}

}  // namespace rx::os
