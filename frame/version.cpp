#include <cstring>

#include "frame/export_guard.h"
#include "rastellox/rastellox.h"

#if !defined(RX_VERSION_MAJOR) || !defined(RX_VERSION_MINOR)
#error "RX_VERSION_MAJOR and RX_VERSION_MINOR come from the project version in CMakeLists.txt"
#endif
#define RX_STRINGIFY_(x) #x
#define RX_STRINGIFY(x) RX_STRINGIFY_(x)

namespace {
constexpr char kVersion[] = "Version " RX_STRINGIFY(RX_VERSION_MAJOR) "." RX_STRINGIFY(RX_VERSION_MINOR);
constexpr int kVersionLength = sizeof(kVersion) - 1;  // 13 characters for 12.84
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
