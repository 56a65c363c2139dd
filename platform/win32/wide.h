// The library keeps UTF-16 text as char16_t; Windows spells the same 16-bit code
// units wchar_t. Both are 16 bits wide here, so a pointer to one is a pointer to
// the other.
#pragma once

#include <windows.h>

static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 code units are 16 bits on Windows");

namespace rx::os::win32 {

inline const wchar_t* Wide(const char16_t* text) { return reinterpret_cast<const wchar_t*>(text); }
inline wchar_t* Wide(char16_t* text) { return reinterpret_cast<wchar_t*>(text); }

}  // namespace rx::os::win32
