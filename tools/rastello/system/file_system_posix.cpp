/*
 * Does the tool's file operations with POSIX calls. An output passes through Create, Write, Finish
 * and MoveOver in that order: the bytes go into a hidden file in the target's folder, and a rename
 * then puts them under the target's name. The handle, the path and the moved flag record how far
 * that got, and the destructor cleans up by them.
 */
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include "cli/interrupt.h"
#include "system/file_system.h"

namespace rastello::sys {

namespace {

// The process's umask, read once before any thread starts (reading it means setting it).
const mode_t kCreationMask = [] {
  mode_t mask = umask(0);
  umask(mask);
  return mask;
}();

FileKind KindOfMode(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::kRegular;
  if (S_ISDIR(mode)) return FileKind::kFolder;
  if (S_ISFIFO(mode)) return FileKind::kPipe;
  return FileKind::kOther;
}

}  // namespace

// "out/a.txt" gives "out", "/a.txt" gives "/" and "a.txt" gives ".".
std::string FolderOf(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string Reason(int error) { return std::strerror(error); }

int KindOf(const std::string& path, FileKind& kind) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return errno;
  kind = KindOfMode(info.st_mode);
  return 0;
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

int CheckFolderWritable(const std::string& folder) {
  return access(folder.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
  // Inode numbers repeat across file systems, so the device has to match too.
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

InputFile::~InputFile() {
  if (handle_ >= 0) close(static_cast<int>(handle_));
}

int InputFile::Open(const std::string& path) {
  // "-" is standard input (duplicated, so that closing this file leaves it open).
  handle_ = path == "-" ? dup(STDIN_FILENO) : open(path.c_str(), O_RDONLY | O_CLOEXEC);
  return handle_ < 0 ? errno : 0;
}

int InputFile::Describe(FileKind& kind, uint64_t& size) const {
  struct stat info;
  if (fstat(static_cast<int>(handle_), &info) != 0) return errno;
  kind = KindOfMode(info.st_mode);
  size = kind == FileKind::kRegular ? uint64_t(info.st_size) : 0;
  return 0;
}

long InputFile::Read(void* buffer, size_t bytes, int& error) {
  ssize_t n = read(static_cast<int>(handle_), buffer, bytes);
  if (n < 0) error = errno;
  return static_cast<long>(n);
}

TemporaryFile::~TemporaryFile() {
  if (handle_ >= 0) close(static_cast<int>(handle_));
  if (!path_.empty() && !moved_) unlink(path_.c_str());
  UnregisterTemporaryFile(slot_);
}

int TemporaryFile::Create(const std::string& target) {
  std::string folder = FolderOf(target);
  std::string pattern = folder + "/." + FileNameOf(target) + ".rastello-XXXXXX";
  // mkstemp replaces the six X's in place, so `pattern` holds the real name afterwards. Being in
  // the target's own folder keeps the later rename within one file system.
  int fd = mkstemp(pattern.data());
  if (fd < 0) return errno;
  handle_ = fd;
  path_ = pattern;
  slot_ = RegisterTemporaryFile(path_.c_str());
  return 0;
}

long TemporaryFile::Write(const void* data, size_t bytes, int& error) {
  ssize_t n = write(static_cast<int>(handle_), data, bytes);
  if (n < 0) error = errno;
  return static_cast<long>(n);
}

// With a umask of 022 the mode becomes 0666 & ~022 = 0644.
int TemporaryFile::Finish() {
  // mkstemp makes the file private; the output gets the permissions of a new file.
  int error = fchmod(static_cast<int>(handle_), 0666 & ~kCreationMask) == 0 ? 0 : errno;
  int closed = close(static_cast<int>(handle_));
  // Cleared even when close fails, so that the destructor doesn't close a descriptor number that
  // may since belong to another file.
  handle_ = -1;
  if (error == 0 && closed != 0) error = errno;
  return error;
}

int TemporaryFile::MoveOver(const std::string& target) {
  if (std::rename(path_.c_str(), target.c_str()) != 0) return errno;
  // Set only after the rename succeeded; until then the destructor still unlinks the temporary
  // file.
  moved_ = true;
  return 0;
}

int WriteToStandardOutput(const uint8_t* bytes, size_t size) {
  for (size_t done = 0; done < size;) {
    // A pipe may take only part of the bytes, so the next round continues after those written.
    ssize_t written = write(STDOUT_FILENO, bytes + done, size - done);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return errno;
    done += size_t(written);
  }
  return 0;
}

void RemoveFileNow(const char* path) { unlink(path); }

unsigned ProcessorCount() {
  cpu_set_t set;
  // The affinity mask counts only the processors this process is allowed, which can be fewer than
  // the machine has. If the call fails, the library's count is used, and 1 when that is unknown
  // (0).
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
  unsigned n = std::thread::hardware_concurrency();
  return n ? n : 1;
}

}  // namespace rastello::sys
