/*
 * Loads a kernel file into a coefficient list: one bounded read into a stack buffer, then decoding
 * once the handle is closed. Failures give an empty optional, not a partly filled list.
 */
#include "filter/kernel_file.h"

#include <utility>

#include "platform/os.h"

namespace rx::filter {

namespace {

// Closes the file on every path.
class OpenFile {
 public:
  explicit OpenFile(const char16_t* path) : file_(os::OpenFileForReading(path)) {}
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() {
    if (is_open()) os::CloseHandle(file_);
  }
  bool is_open() const { return file_ != os::kInvalidFile && file_ != nullptr; }
  os::Handle get() const { return file_; }

 private:
  os::Handle file_;
};

}  // namespace

std::optional<KernelList> ReadKernelFile(const char16_t* path, int kernelSize) {
  // The size limit also keeps the read within the buffer, which is sized for the largest kernel.
  if (path == nullptr || kernelSize < 1 || kernelSize > kMaxKernelSize) return std::nullopt;
  uint8_t bytes[KernelFileBytes(kMaxKernelSize)];
  const uint32_t wanted = KernelFileBytes(kernelSize);
  uint32_t read = 0;
  {
    OpenFile file(path);
    if (!file.is_open()) return std::nullopt;
    if (!os::ReadFile(file.get(), bytes, wanted, &read)) return std::nullopt;
  }
  if (read != wanted) return std::nullopt;

  KernelList list{};
  // A 3 × 3 file has 20 bytes: coefficients 0 … 8, divisor at 9. Bytes FE FF decode to -2.
  for (uint32_t i = 0; i < wanted / 2; ++i)
    list[i] = static_cast<int16_t>(static_cast<uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8)));
  return list;
}

}  // namespace rx::filter
