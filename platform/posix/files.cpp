// Reading files. Handles are tagged serial numbers looked up in a table, so a
// handle that was closed, or never opened here, is refused rather than taken for
// some other open file.
//
// Windows opens the file unshared (share mode 0), so no one can write it while it
// is read. POSIX has no mandatory share modes; the file is simply opened for
// reading.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/os.h"
#include "platform/posix/teardown.h"
#include "platform/posix/utf.h"

namespace rx::os {

namespace {

// Apart from block handles (top bit) and from kInvalidFile (all bits).
constexpr uintptr_t kFileTag = uintptr_t{1} << 62;

class FileTable {
 public:
  Handle Add(int fd) {
    try {
      std::lock_guard<std::mutex> guard(mutex_);
      const uintptr_t key = kFileTag | (nextSerial_++ << 2);
      files_.emplace(key, fd);
      return reinterpret_cast<Handle>(key);
    } catch (const std::bad_alloc&) {
      return kInvalidFile;
    }
  }
  std::optional<int> Find(Handle file) {
    std::lock_guard<std::mutex> guard(mutex_);
    auto it = files_.find(reinterpret_cast<uintptr_t>(file));
    if (it == files_.end()) return std::nullopt;
    return it->second;
  }
  std::optional<int> Remove(Handle file) {
    std::lock_guard<std::mutex> guard(mutex_);
    auto it = files_.find(reinterpret_cast<uintptr_t>(file));
    if (it == files_.end()) return std::nullopt;
    const int fd = it->second;
    files_.erase(it);
    return fd;
  }
  bool Empty() {
    std::lock_guard<std::mutex> guard(mutex_);
    return files_.empty();
  }

 private:
  std::mutex mutex_;
  std::unordered_map<uintptr_t, int> files_;
  uintptr_t nextSerial_ = 1;
};

// Made on first use; released by the unload notification once no file is open.
std::mutex g_tableMutex;
std::atomic<FileTable*> g_table{nullptr};

FileTable* Table() {
  if (FileTable* table = g_table.load(std::memory_order_acquire)) return table;
  std::lock_guard<std::mutex> guard(g_tableMutex);
  FileTable* table = g_table.load(std::memory_order_relaxed);
  if (table == nullptr) {
    table = new (std::nothrow) FileTable;
    g_table.store(table, std::memory_order_release);
  }
  return table;
}

}  // namespace

namespace posix {

void ReleaseFileTableIfEmpty() {
  std::lock_guard<std::mutex> guard(g_tableMutex);
  FileTable* table = g_table.load(std::memory_order_relaxed);
  if (table == nullptr || !table->Empty()) return;
  g_table.store(nullptr, std::memory_order_release);
  delete table;
}

}  // namespace posix

Handle OpenFileForReading(const char16_t* path) {
  if (path == nullptr) return kInvalidFile;
  const std::optional<std::string> utf8 = posix::Utf8FromUtf16(path);
  if (!utf8 || utf8->empty()) return kInvalidFile;
  // Opened without waiting: a FIFO would otherwise block the open until some
  // other process writes to it, and the call would never return.
  int fd;
  do {
    fd = open(utf8->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return kInvalidFile;
  // A directory opens for reading here but not on Windows; a FIFO is no file
  // to read a kernel from.
  struct stat info;
  if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode) || S_ISFIFO(info.st_mode)) {
    close(fd);
    return kInvalidFile;
  }
  // Reads wait as before.
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    close(fd);
    return kInvalidFile;
  }
  FileTable* table = Table();
  Handle file = table ? table->Add(fd) : kInvalidFile;
  if (file == kInvalidFile) close(fd);
  return file;
}

// Reads until `bytes` are in or the file ends, as ReadFile does on a disk file;
// at the end of the file it succeeds with 0 bytes read.
bool ReadFile(Handle file, void* buffer, uint32_t bytes, uint32_t* bytesRead) {
  if (bytesRead) *bytesRead = 0;
  FileTable* table = Table();
  const std::optional<int> fd = table ? table->Find(file) : std::nullopt;
  if (!fd || (buffer == nullptr && bytes != 0)) return false;
  auto* out = static_cast<char*>(buffer);
  uint32_t total = 0;
  while (total < bytes) {
    const ssize_t n = read(*fd, out + total, bytes - total);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (bytesRead) *bytesRead = total;
      return false;
    }
    if (n == 0) break;
    total += static_cast<uint32_t>(n);
  }
  if (bytesRead) *bytesRead = total;
  return true;
}

bool CloseHandle(Handle file) {
  FileTable* table = Table();
  const std::optional<int> fd = table ? table->Remove(file) : std::nullopt;
  return fd && close(*fd) == 0;
}

}  // namespace rx::os
