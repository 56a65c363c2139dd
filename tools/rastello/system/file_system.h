// The few file operations the tool's file layer needs, one implementation per
// system (file_system_posix.cpp, file_system_win32.cpp). Names are UTF-8 on both;
// failures are reported as errno values, Windows' own codes mapped onto them, so
// that a message names the same reason on every system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace rastello::sys {

// The characters that end a folder name in a path.
#ifdef _WIN32
inline constexpr const char* kPathSeparators = "/\\";
#else
inline constexpr const char* kPathSeparators = "/";
#endif

enum class FileKind { kRegular, kFolder, kPipe, kOther };

// The folder a path names a file in ("." for a bare name; a root keeps its separator).
std::string FolderOf(const std::string& path);
// The last part of a path: the file's own name.
inline std::string FileNameOf(const std::string& path) {
  const size_t slash = path.find_last_of(kPathSeparators);
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The sentence for an errno value ("No such file or directory", ...).
std::string Reason(int error);

// What a name refers to; returns 0 or the errno value of the failure.
int KindOf(const std::string& path, FileKind& kind);
// True when something of that name exists.
bool Exists(const std::string& path);
// 0 when files can be created in `folder`, else the errno value of the refusal.
int CheckFolderWritable(const std::string& folder);
// True when both names exist and are one file (through links too).
bool SameFile(const std::string& a, const std::string& b);

// A file opened for reading.
class InputFile {
 public:
  InputFile() = default;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();
  // Returns 0 or the errno value of the failure.
  int Open(const std::string& path);
  // The kind and, for a regular file, the size of what was opened.
  int Describe(FileKind& kind, uint64_t& size) const;
  // Bytes read (0 at the end), or -1 with `error` set. An interrupted read is
  // reported as EINTR, so that the caller can look for a signal.
  long Read(void* buffer, size_t bytes, int& error);

 private:
  intptr_t handle_ = -1;
};

// A new file beside `target`, created exclusively under a random name that no
// user file has, removed on destruction unless moved over the target.
class TemporaryFile {
 public:
  TemporaryFile() = default;
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile();
  // Returns 0 or the errno value of the failure.
  int Create(const std::string& target);
  const std::string& path() const { return path_; }
  // Bytes written, or -1 with `error` set (EINTR for an interrupted write).
  long Write(const void* data, size_t bytes, int& error);
  // Closes the file with the permissions a newly created file would have;
  // returns 0 or the errno value (a full disk may show only here).
  int Finish();
  // Moves the finished file over `target` (replacing it); 0 or the errno value.
  int MoveOver(const std::string& target);

 private:
  std::string path_;
  intptr_t handle_ = -1;
  int slot_ = -1;
  bool moved_ = false;
};

// Writes all of `bytes` to standard output, unchanged; 0 or the errno value.
int WriteToStandardOutput(const uint8_t* bytes, size_t size);

// Removes a file by name from a signal handler or console-control thread:
// async-signal-safe on POSIX, no allocation on either.
void RemoveFileNow(const char* path);

// The number of processors this process may run on.
unsigned ProcessorCount();

}  // namespace rastello::sys
