#include "image_io/image_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/interrupt.h"
#include "cli/options.h"
#include "image_io/codecs.h"
#include "image_io/io_progress.h"

namespace rastello {

namespace {

std::string Reason(int error) { return std::strerror(error); }

std::string FolderOf(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Closes a descriptor when it goes out of scope.
struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) close(fd);
  }
};

// A temporary output file in the target's folder, created exclusively under a
// random name and removed unless it was renamed into place.
class TemporaryFile {
 public:
  explicit TemporaryFile(const std::string& target) {
    std::string folder = FolderOf(target);
    std::string base = target.substr(target.find_last_of('/') == std::string::npos
                                         ? 0
                                         : target.find_last_of('/') + 1);
    path_ = folder + "/." + base + ".rastello-XXXXXX";
    fd_ = mkstemp(path_.data());
    if (fd_ < 0) throw ImageError("cannot write " + target + ": " + Reason(errno));
    slot_ = RegisterTemporaryFile(path_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (fd_ >= 0) close(fd_);
    if (!kept_) unlink(path_.c_str());
    UnregisterTemporaryFile(slot_);
  }
  int fd() const { return fd_; }
  // Closes the file, reporting a failed close (a full disk may show only here).
  int Close() {
    int result = close(fd_);
    fd_ = -1;
    return result;
  }
  const std::string& path() const { return path_; }
  void Keep() { kept_ = true; }

 private:
  std::string path_;
  int fd_ = -1;
  int slot_ = -1;
  bool kept_ = false;
};

bool KnownSignature(const uint8_t* p, size_t n) { return FormatFromContent(p, n) != ImageFormat::kUnknown; }

// "-" names standard input and output.
bool IsStandardStream(const std::string& path) { return path == "-"; }
std::string Shown(const std::string& path) { return IsStandardStream(path) ? "standard input" : path; }

// The process's umask, read once before any thread starts (reading it means setting it).
const mode_t kCreationMask = [] {
  mode_t mask = umask(0);
  umask(mask);
  return mask;
}();

constexpr size_t kChunk = size_t{4} << 20;
// More than any picture the tool accepts could need, so that a pipe that never
// ends is refused rather than read until memory runs out.
constexpr uint64_t kMaxFileBytes = uint64_t{3} << 30;

}  // namespace

std::vector<uint8_t> ReadPictureBytes(const std::string& path) {
  Descriptor file{IsStandardStream(path) ? dup(STDIN_FILENO) : open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) throw ImageError("cannot open " + path + ": " + Reason(errno));
  struct stat info;
  if (fstat(file.fd, &info) != 0) throw ImageError("cannot read " + path + ": " + Reason(errno));
  if (S_ISDIR(info.st_mode)) throw ImageError(path + " is a folder, not a picture file");
  if (!S_ISREG(info.st_mode) && !S_ISFIFO(info.st_mode))
    throw ImageError(path + " is a device or special file, not a picture file");
  std::vector<uint8_t> bytes;
  uint64_t expected = S_ISREG(info.st_mode) ? uint64_t(info.st_size) : 0;
  if (expected > kMaxFileBytes) throw ImageError(path + " is too large to be a picture the tool reads");
  bytes.reserve(size_t(expected));
  // The signature first, so that a file of another kind is refused before it is read.
  constexpr size_t kSignatureBytes = 8;
  bool signatureChecked = false;
  uint8_t buffer[1 << 16];
  for (;;) {
    ssize_t n = read(file.fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) {
        ThrowIfSignalled();
        continue;
      }
      throw ImageError("cannot read " + path + ": " + Reason(errno));
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), buffer, buffer + n);
    if (!signatureChecked && bytes.size() >= kSignatureBytes) {
      if (!KnownSignature(bytes.data(), bytes.size()))
        throw ImageError(path + ": not a BMP, PNG, JPEG or TIFF file");
      signatureChecked = true;
    }
    if (bytes.size() > kMaxFileBytes)
      throw ImageError(path + " is too large to be a picture the tool reads");
    if (bytes.size() % kChunk < size_t(n))
      ReportIoProgress("reading", expected ? double(bytes.size()) / double(expected) : 0.0);
  }
  if (!signatureChecked && !KnownSignature(bytes.data(), bytes.size()))
    throw ImageError(path + (bytes.empty() ? " is empty" : ": not a BMP, PNG, JPEG or TIFF file"));
  return bytes;
}

Dib ReadImageFile(const std::string& path) {
  std::vector<uint8_t> file = ReadPictureBytes(path);
  try {
    return DecodeImage(file);
  } catch (const ImageError& e) {
    throw ImageError(Shown(path) + ": " + e.what());
  }
}

void CheckOutputName(const std::string& path, bool tagged) {
  ImageFormat format = OutputFormatFor(path);
  if (format == ImageFormat::kUnknown)
    throw UsageError(path + ": the output name must end in .bmp, .png, .jpg, .jpeg, .tif or .tiff" +
                     (IsStandardStream(path) ? " (for standard output give --format)" : ""));
  if (tagged && !KeepsColorSpaceTags(format))
    throw UsageError(path +
                     ": colour-space-converted images keep their tag only in BMP; use a .bmp name");
  if (IsStandardStream(path)) return;
  struct stat info;
  if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
    throw ImageError("cannot write " + path + ": it is a folder");
  std::string folder = FolderOf(path);
  if (stat(folder.c_str(), &info) != 0)
    throw ImageError("cannot write " + path + ": folder " + folder + ": " + Reason(errno));
  if (!S_ISDIR(info.st_mode))
    throw ImageError("cannot write " + path + ": " + folder + " is not a folder");
  if (access(folder.c_str(), W_OK | X_OK) != 0)
    throw ImageError("cannot write in folder " + folder + ": " + Reason(errno));
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

void CheckNotSameFile(const std::string& input, const std::string& output) {
  if (SameFile(input, output))
    throw UsageError(output + " is the input file " + input +
                     "; inputs are never changed unless --in-place is given");
}

void WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes) {
  ThrowIfSignalled();
  TemporaryFile temporary(path);
  size_t done = 0;
  while (done < bytes.size()) {
    size_t n = std::min(kChunk, bytes.size() - done);
    ssize_t written = write(temporary.fd(), bytes.data() + done, n);
    if (written < 0) {
      if (errno == EINTR) continue;
      throw ImageError("cannot write " + path + ": " + Reason(errno));
    }
    done += size_t(written);
    ReportIoProgress("writing", double(done) / double(bytes.size()));
  }
  // The permissions a newly created file would have (the temporary file is private).
  if (fchmod(temporary.fd(), 0666 & ~kCreationMask) != 0)
    throw ImageError("cannot write " + path + ": " + Reason(errno));
  if (temporary.Close() != 0) throw ImageError("cannot write " + path + ": " + Reason(errno));
  // The last moment to stop: after the rename the output is complete.
  ReportIoProgress("writing", 1.0);
  ThrowIfSignalled();
  if (std::rename(temporary.path().c_str(), path.c_str()) != 0)
    throw ImageError("cannot write " + path + ": " + Reason(errno));
  temporary.Keep();
}

void WriteImageFile(const std::string& path, const Dib& dib) {
  CheckOutputName(path);
  std::vector<uint8_t> bytes = EncodeImage(dib, OutputFormatFor(path), CurrentCodecOptions());
  if (IsStandardStream(path)) {
    for (size_t done = 0; done < bytes.size();) {
      ssize_t written = write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
      if (written < 0 && errno == EINTR) continue;
      if (written < 0) throw ImageError("cannot write to standard output: " + Reason(errno));
      done += size_t(written);
    }
    return;
  }
  WriteFileAtomically(path, bytes);
}

HGLOBAL ToBlock(const Dib& dib) {
  HGLOBAL block = GlobalAlloc(GHND, dib.bytes.size());
  if (!block) throw std::bad_alloc();
  void* p = GlobalLock(block);
  if (!p) {
    GlobalFree(block);
    throw std::bad_alloc();
  }
  std::memcpy(p, dib.bytes.data(), dib.bytes.size());
  GlobalUnlock(block);
  return block;
}

Dib FromBlock(HGLOBAL block) {
  size_t size = GlobalSize(block);
  auto* p = static_cast<const uint8_t*>(GlobalLock(block));
  if (!p || size < 40) {
    if (p) GlobalUnlock(block);
    throw ImageError("the library returned an unreadable image");
  }
  Dib dib;
  dib.bytes.assign(p, p + 40);
  if (dib.width() <= 0 || dib.height() <= 0) {
    GlobalUnlock(block);
    throw ImageError("the library returned an empty image");
  }
  uint64_t need = dib.bitsOffset() + uint64_t(dib.stride()) * uint64_t(dib.height());
  if (need > size) {
    GlobalUnlock(block);
    throw ImageError("the library returned an image shorter than its header");
  }
  dib.bytes.assign(p, p + need);
  GlobalUnlock(block);
  return dib;
}

}  // namespace rastello
