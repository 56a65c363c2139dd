// 8-bit text to UTF-16 in the system's ANSI code page.
#include <windows.h>

#include "platform/os.h"
#include "platform/win32/wide.h"

namespace rx::os {

int MultiByteToWideChar(const char* text, int bytes, char16_t* out, int capacity) {
  return ::MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, text, bytes, win32::Wide(out), capacity);
}

}  // namespace rx::os
