/*
 * Does the same file operations with the Windows API, turning UTF-8 names into UTF-16 at each call
 * and the system's error codes into errno values. Questions about a name open it for information
 * only and ask the handle. A temporary file is created with no sharing, so its handle has to be
 * closed before the file can be moved or deleted; Finish does that before MoveOver, and the
 * destructor does it for a file left unfinished.
 */
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <random>
#include <thread>

#include "cli/interrupt.h"
#include "system/file_system.h"

namespace rastello::sys {

namespace {

// The first call only measures, the second fills the string. The explicit length keeps the
// terminating zero out of the count; a length of 0 is an error to MultiByteToWideChar, hence the
// early return.
std::wstring Wide(const std::string& text) {
  if (text.empty()) return {};
  int units = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(units), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), units);
  return out;
}

// Windows' codes for the failures a file operation meets, as the errno values
// the messages are written for.
int ErrnoFor(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_PATHNAME:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_NETWORK_ACCESS_DENIED:
      return EACCES;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    case ERROR_OPERATION_ABORTED:
      return EINTR;
    default:
      return EIO;
  }
}

// Has to come right after the failed call, as a later API call may overwrite the thread's last
// error.
int LastErrno() { return ErrnoFor(GetLastError()); }

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

HANDLE Handle(intptr_t h) { return reinterpret_cast<HANDLE>(h); }

// `size` is written for a regular file only, so a caller that passes it sets it beforehand. The
// type is asked first because the file information below applies to disk files, not to pipes or
// consoles.
FileKind KindOfHandle(HANDLE h, uint64_t* size) {
  switch (GetFileType(h)) {
    case FILE_TYPE_PIPE: return FileKind::kPipe;
    case FILE_TYPE_DISK: break;
    default: return FileKind::kOther;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info)) return FileKind::kOther;
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return FileKind::kFolder;
  // The size arrives in two 32-bit halves: high 1 and low 5 make 4294967301.
  if (size) *size = (uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  return FileKind::kRegular;
}

HANDLE OpenForInfo(const std::string& path) {
  // Access 0 asks for no reading or writing, so a file that another program holds without sharing
  // can still be examined. The backup flag is what lets CreateFileW open a folder.
  return CreateFileW(Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

}  // namespace

std::string FolderOf(const std::string& path) {
  size_t slash = path.find_last_of(kPathSeparators);
  if (slash == std::string::npos) return ".";
  // A root keeps its separator: "C:\a.txt" gives "C:\", since "C:" alone would mean the current
  // folder of that drive. "out\a.txt" gives "out".
  if (slash == 0 || (slash == 2 && path[1] == ':')) return path.substr(0, slash + 1);
  return path.substr(0, slash);
}

// The wording of the C library of the other builds, so that a message names a
// failure in the same words on every system.
std::string Reason(int error) {
  switch (error) {
    case ENOENT: return "No such file or directory";
    case EACCES: return "Permission denied";
    case EROFS: return "Read-only file system";
    case EEXIST: return "File exists";
    case ENOSPC: return "No space left on device";
    case ENOMEM: return "Cannot allocate memory";
    case ENOTDIR: return "Not a directory";
    case EISDIR: return "Is a directory";
    case ENAMETOOLONG: return "File name too long";
    case EMFILE: return "Too many open files";
    case EINTR: return "Interrupted system call";
    case EINVAL: return "Invalid argument";
    case EBADF: return "Bad file descriptor";
    default: return "Input/output error";
  }
}

int KindOf(const std::string& path, FileKind& kind) {
  HANDLE h = OpenForInfo(path);
  if (h == INVALID_HANDLE_VALUE) return LastErrno();
  kind = KindOfHandle(h, nullptr);
  CloseHandle(h);
  return 0;
}

bool Exists(const std::string& path) { return GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

int CheckFolderWritable(const std::string& folder) {
  // Windows has no permission test without opening: a probe file is created
  // exclusively and removed again when its handle closes.
  std::random_device random;
  // Only a name that is already taken leads to another attempt; any other failure is the answer.
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string probe = folder + "\\.rastello-probe-" + std::to_string(random());
    HANDLE h = CreateFileW(Wide(probe).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      CloseHandle(h);
      return 0;
    }
    int error = LastErrno();
    if (error != EEXIST) return error;
  }
  return EEXIST;
}

bool SameFile(const std::string& a, const std::string& b) {
  HANDLE ha = OpenForInfo(a);
  if (ha == INVALID_HANDLE_VALUE) return false;
  HANDLE hb = OpenForInfo(b);
  bool same = false;
  if (hb != INVALID_HANDLE_VALUE) {
    BY_HANDLE_FILE_INFORMATION ia, ib;
    // The file index identifies a file only within its volume and is only sure to stay the same
    // while the file is open, so both handles are held until the comparison is done.
    same = GetFileInformationByHandle(ha, &ia) && GetFileInformationByHandle(hb, &ib) &&
           ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber && ia.nFileIndexHigh == ib.nFileIndexHigh &&
           ia.nFileIndexLow == ib.nFileIndexLow;
    CloseHandle(hb);
  }
  CloseHandle(ha);
  return same;
}

InputFile::~InputFile() {
  if (handle_ != -1) CloseHandle(Handle(handle_));
}

// The backup flag lets a folder open too, so that Describe can report it as kFolder instead of the
// open failing with an access error.
int InputFile::Open(const std::string& path) {
  HANDLE h = path == "-" ? GetStdHandle(STD_INPUT_HANDLE)
                         : CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  // CreateFileW reports failure as INVALID_HANDLE_VALUE, while GetStdHandle gives null when the
  // process has no standard input.
  if (h == INVALID_HANDLE_VALUE || h == nullptr) return LastErrno();
  // `h` is replaced by a duplicate, so that the destructor closes that and leaves standard input
  // open.
  if (path == "-" && !DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &h, 0, FALSE,
                                      DUPLICATE_SAME_ACCESS))
    return LastErrno();
  handle_ = reinterpret_cast<intptr_t>(h);
  return 0;
}

int InputFile::Describe(FileKind& kind, uint64_t& size) const {
  size = 0;
  kind = KindOfHandle(Handle(handle_), &size);
  return 0;
}

long InputFile::Read(void* buffer, size_t bytes, int& error) {
  DWORD got = 0;
  // The count has to fit a DWORD and then the returned long, which is 32 bits on Windows. A
  // request for 5 GiB therefore reads at most 1 GiB, and the caller asks again for the rest.
  const DWORD want = static_cast<DWORD>(bytes > (1u << 30) ? (1u << 30) : bytes);
  if (!ReadFile(Handle(handle_), buffer, want, &got, nullptr)) {
    if (GetLastError() == ERROR_BROKEN_PIPE) return 0;  // the writer closed the pipe: the end
    error = LastErrno();
    return -1;
  }
  return static_cast<long>(got);
}

TemporaryFile::~TemporaryFile() {
  if (handle_ != -1) CloseHandle(Handle(handle_));
  if (!path_.empty() && !moved_) DeleteFileW(Wide(path_).c_str());
  UnregisterTemporaryFile(slot_);
}

int TemporaryFile::Create(const std::string& target) {
  const std::string folder = FolderOf(target);
  const std::string base = FileNameOf(target);
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device random;
  // A root folder already ends in a separator: "C:\" is joined directly, "out" gets a backslash.
  const std::string joiner = IsSeparator(folder.back()) ? "" : "\\";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = folder + joiner + "." + base + ".rastello-";
    // The -1 leaves out the string's terminating zero, so the index runs from 0 to 61.
    for (int i = 0; i < 6; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
    HANDLE h = CreateFileW(Wide(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      handle_ = reinterpret_cast<intptr_t>(h);
      path_ = name;
      // Registered after path_ is set, because the pointer handed over points into that member and
      // not into the local `name`.
      slot_ = RegisterTemporaryFile(path_.c_str());
      return 0;
    }
    int error = LastErrno();
    if (error != EEXIST) return error;
  }
  return EEXIST;
}

long TemporaryFile::Write(const void* data, size_t bytes, int& error) {
  DWORD put = 0;
  const DWORD want = static_cast<DWORD>(bytes > (1u << 30) ? (1u << 30) : bytes);
  if (!WriteFile(Handle(handle_), data, want, &put, nullptr)) {
    error = LastErrno();
    return -1;
  }
  return static_cast<long>(put);
}

int TemporaryFile::Finish() {
  const bool closed = CloseHandle(Handle(handle_)) != 0;
  handle_ = -1;
  return closed ? 0 : LastErrno();
}

int TemporaryFile::MoveOver(const std::string& target) {
  // Without the replace flag the move would fail on an existing target. Copying between volumes
  // isn't enabled, which suits a temporary file made beside its target.
  if (!MoveFileExW(Wide(path_).c_str(), Wide(target).c_str(), MOVEFILE_REPLACE_EXISTING)) return LastErrno();
  moved_ = true;
  return 0;
}

int WriteToStandardOutput(const uint8_t* bytes, size_t size) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out == INVALID_HANDLE_VALUE || out == nullptr) return EBADF;
  for (size_t done = 0; done < size;) {
    DWORD put = 0;
    const DWORD want = static_cast<DWORD>(std::min<size_t>(size - done, size_t{1} << 30));
    if (!WriteFile(out, bytes + done, want, &put, nullptr)) return LastErrno();
    done += put;
  }
  return 0;
}

void RemoveFileNow(const char* path) {
  // Called from the console-control thread: no allocation.
  wchar_t wide[4096];
  // The length -1 converts the terminating zero as well, so `wide` is a complete string. A path
  // that needs more than 4096 units makes the conversion return 0, and nothing is deleted.
  if (MultiByteToWideChar(CP_UTF8, 0, path, -1, wide, 4096) > 0) DeleteFileW(wide);
}

unsigned ProcessorCount() {
  DWORD_PTR process = 0, system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process) {
    unsigned count = 0;
    // m &= m - 1 clears the lowest set bit, so the loop runs once per allowed processor: 1011,
    // 1010, 1000, 0 counts 3.
    for (DWORD_PTR m = process; m; m &= m - 1) ++count;
    return count;
  }
  unsigned n = std::thread::hardware_concurrency();
  return n ? n : 1;
}

}  // namespace rastello::sys
