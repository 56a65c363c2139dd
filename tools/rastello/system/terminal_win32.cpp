#include <windows.h>

#include "system/terminal.h"

namespace rastello::sys {

bool ErrorStreamIsTerminal() {
  HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  if (error == INVALID_HANDLE_VALUE || !GetConsoleMode(error, &mode)) return false;
  // The bar redraws its line with "\r" and erases the rest with ESC [ K.
  SetConsoleMode(error, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
  return true;
}

}  // namespace rastello::sys
