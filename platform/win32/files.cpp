// Reading files (kernel files of the convolution filters).
#include <windows.h>

#include "platform/os.h"
#include "platform/win32/wide.h"

namespace rx::os {

static_assert(sizeof(Handle) == sizeof(HANDLE));

Handle OpenFileForReading(const char16_t* path) {
  HANDLE file = ::CreateFileW(win32::Wide(path), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  return file == INVALID_HANDLE_VALUE ? kInvalidFile : file;
}

bool ReadFile(Handle file, void* buffer, uint32_t bytes, uint32_t* bytesRead) {
  // Without an OVERLAPPED structure the count must point somewhere.
  DWORD read = 0;
  const BOOL ok = ::ReadFile(file, buffer, bytes, &read, nullptr);
  if (bytesRead) *bytesRead = read;
  return ok != FALSE;
}

bool CloseHandle(Handle file) { return ::CloseHandle(file) != FALSE; }

}  // namespace rx::os
