#include <cstring>

#include "frame/export_guard.h"
#include "rastellox/rastellox.h"

namespace {
constexpr char kVersion[] = "Version 12.84";
constexpr int kVersionLength = sizeof(kVersion) - 1;  // 13 characters
}  // namespace

// Copies the version text into `buffer`: exactly `size` characters and no
// terminator when the buffer is shorter than the text plus its terminator,
// otherwise the text and its terminator, and nothing after them. A null buffer
// gets nothing, whatever size comes with it.
extern "C" RX_API void RX_CALL GetRastelloVersion(char* buffer, int size) {
  rx::GuardVoidExport([&] {
    if (buffer == nullptr || size <= 0) return;
    if (size <= kVersionLength) {
      std::memcpy(buffer, kVersion, static_cast<size_t>(size));
      return;
    }
    std::memcpy(buffer, kVersion, kVersionLength + 1);
  });
}
