/*
 * Moves pictures between files, DIBs and global memory blocks. Reading checks the signature early
 * and then hands the whole file to DecodeImage. Writing encodes in memory, stages the bytes in a
 * temporary file beside the target and moves it into place at Commit, so a failed encode or write
 * leaves the old file as it was; standard output is written directly. The last functions copy DIBs
 * into and out of HGLOBAL blocks.
 */
#include "image_io/image_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "cli/interrupt.h"
#include "cli/options.h"
#include "image_io/codecs.h"
#include "image_io/io_progress.h"
#include "system/file_system.h"

namespace rastello {

namespace {

using sys::FileKind;
using sys::Reason;

bool KnownSignature(const uint8_t* p, size_t n) { return FormatFromContent(p, n) != ImageFormat::kUnknown; }

// "-" names standard input and output.
bool IsStandardStream(const std::string& path) { return path == "-"; }
std::string Shown(const std::string& path) { return IsStandardStream(path) ? "standard input" : path; }

constexpr size_t kChunk = size_t{4} << 20;
// More than any picture the tool accepts could need, so that a pipe that never
// ends is refused rather than read until memory runs out.
constexpr uint64_t kMaxFileBytes = uint64_t{3} << 30;

}  // namespace

// The described size serves only for the early refusal, the reservation and the progress figure;
// the loop reads to the end of the file and applies the limit to the bytes that really arrive.
std::vector<uint8_t> ReadPictureBytes(const std::string& path) {
  sys::InputFile file;
  if (int error = file.Open(path)) throw ImageError("cannot open " + path + ": " + Reason(error));
  FileKind kind;
  uint64_t expected = 0;
  if (int error = file.Describe(kind, expected)) throw ImageError("cannot read " + path + ": " + Reason(error));
  if (kind == FileKind::kFolder) throw ImageError(path + " is a folder, not a picture file");
  if (kind == FileKind::kOther) throw ImageError(path + " is a device or special file, not a picture file");
  std::vector<uint8_t> bytes;
  if (expected > kMaxFileBytes) throw ImageError(path + " is too large to be a picture the tool reads");
  bytes.reserve(size_t(expected));
  // The signature first, so that a file of another kind is refused before it is read.
  constexpr size_t kSignatureBytes = 8;
  bool signatureChecked = false;
  uint8_t buffer[1 << 16];
  for (;;) {
    int error = 0;
    long n = file.Read(buffer, sizeof buffer, error);
    if (n < 0) {
      if (error == EINTR) {
        ThrowIfSignalled();
        continue;
      }
      throw ImageError("cannot read " + path + ": " + Reason(error));
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), buffer, buffer + n);
    // A read may deliver fewer than 8 bytes, so the test waits until the longest signature, PNG's,
    // can be compared.
    if (!signatureChecked && bytes.size() >= kSignatureBytes) {
      if (!KnownSignature(bytes.data(), bytes.size()))
        throw ImageError(path + ": not a BMP, PNG, JPEG or TIFF file");
      signatureChecked = true;
    }
    if (bytes.size() > kMaxFileBytes)
      throw ImageError(path + " is too large to be a picture the tool reads");
    // True when this read crossed a multiple of 4 MiB: at 4200000 bytes after a read of 65536,
    // 4200000 % 4194304 = 5696, which is below 65536.
    if (bytes.size() % kChunk < size_t(n))
      ReportIoProgress("reading", expected ? double(bytes.size()) / double(expected) : 0.0);
  }
  // Catches files under 8 bytes, which the loop did not test; a 2-byte BM file passes here and is
  // left to the decoder.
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

// Tests name and tag first, as they apply to standard output too, then the target and its folder.
// The target need not exist: an error from KindOf is ignored there, while one for its folder is
// fatal.
void CheckOutputName(const std::string& path, bool tagged) {
  ImageFormat format = OutputFormatFor(path);
  if (format == ImageFormat::kUnknown)
    throw UsageError(path + ": the output name must end in .bmp, .png, .jpg, .jpeg, .tif or .tiff" +
                     (IsStandardStream(path) ? " (for standard output give --format)" : ""));
  if (tagged && !KeepsColorSpaceTags(format))
    throw UsageError(path +
                     ": colour-space-converted images keep their tag only in BMP; use a .bmp name");
  if (IsStandardStream(path)) return;
  FileKind kind;
  if (sys::KindOf(path, kind) == 0 && kind == FileKind::kFolder)
    throw ImageError("cannot write " + path + ": it is a folder");
  std::string folder = sys::FolderOf(path);
  if (int error = sys::KindOf(folder, kind))
    throw ImageError("cannot write " + path + ": folder " + folder + ": " + Reason(error));
  if (kind != FileKind::kFolder) throw ImageError("cannot write " + path + ": " + folder + " is not a folder");
  if (int error = sys::CheckFolderWritable(folder))
    throw ImageError("cannot write in folder " + folder + ": " + Reason(error));
}

bool SameFile(const std::string& a, const std::string& b) { return sys::SameFile(a, b); }

void CheckNotSameFile(const std::string& input, const std::string& output) {
  if (SameFile(input, output))
    throw UsageError(output + " is the input file " + input +
                     "; inputs are never changed unless --in-place is given");
}

namespace {

// `bytes` written whole under a fresh temporary name beside `path`.
std::unique_ptr<sys::TemporaryFile> WriteTemporary(const std::string& path,
                                                   const std::vector<uint8_t>& bytes) {
  ThrowIfSignalled();
  auto temporary = std::make_unique<sys::TemporaryFile>();
  if (int error = temporary->Create(path)) throw ImageError("cannot write " + path + ": " + Reason(error));
  size_t done = 0;
  // Write may take fewer bytes than offered, so done advances by what was written; an interrupted
  // call is repeated from the same place.
  while (done < bytes.size()) {
    size_t n = std::min(kChunk, bytes.size() - done);
    int error = 0;
    long written = temporary->Write(bytes.data() + done, n, error);
    if (written < 0) {
      if (error == EINTR) continue;
      throw ImageError("cannot write " + path + ": " + Reason(error));
    }
    done += size_t(written);
    ReportIoProgress("writing", double(done) / double(bytes.size()));
  }
  if (int error = temporary->Finish()) throw ImageError("cannot write " + path + ": " + Reason(error));
  ReportIoProgress("writing", 1.0);
  return temporary;
}

}  // namespace

void WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes) {
  OutputSet set;
  set.AddBytes(path, bytes);
  set.Commit();
}

OutputSet::OutputSet() = default;
OutputSet::~OutputSet() = default;

// The bytes are fully written under the temporary name before the entry is added, so a throw here
// leaves the set as it was.
void OutputSet::AddBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  staged_.push_back({path, WriteTemporary(path, bytes)});
}

void OutputSet::Add(const std::string& path, const DibView& dib) {
  CheckOutputName(path);
  if (IsStandardStream(path)) throw UsageError("several outputs cannot all go to standard output");
  AddBytes(path, EncodeImage(dib, OutputFormatFor(path), CurrentCodecOptions()));
}

// Moves each staged file over its target in the order added. The set is cleared only after all the
// moves, and can then be filled again.
void OutputSet::Commit() {
  // The last moment to stop; from here on a signal waits until every file is in place.
  CommitSection commit;
  for (auto& [path, temporary] : staged_)
    if (int error = temporary->MoveOver(path)) throw ImageError("cannot write " + path + ": " + Reason(error));
  commit.Succeeded();
  staged_.clear();
}

// Encodes fully before anything is written, so a picture the format refuses leaves neither a
// partial file nor partial standard output.
void WriteImageFile(const std::string& path, const DibView& dib) {
  CheckOutputName(path);
  std::vector<uint8_t> bytes = EncodeImage(dib, OutputFormatFor(path), CurrentCodecOptions());
  if (IsStandardStream(path)) {
    if (int error = sys::WriteToStandardOutput(bytes.data(), bytes.size()))
      throw ImageError("cannot write to standard output: " + Reason(error));
    return;
  }
  WriteFileAtomically(path, bytes);
}

// The caller owns the returned block and must free it with GlobalFree. GHND gives a movable block,
// so it has to be locked to get a pointer.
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

// Lends the locked block to use as a view that is valid only during the call; the block is not
// freed.
void WithBlockDib(HGLOBAL block, const std::function<void(const DibView&)>& use) {
  size_t size = GlobalSize(block);
  auto* p = static_cast<const uint8_t*>(GlobalLock(block));
  // The header is read only once 40 bytes are known to be there. The Unlock guard, which covers
  // the later throws, does not exist yet, so this path unlocks by hand.
  if (!p || size < 40) {
    if (p) GlobalUnlock(block);
    throw ImageError("the library returned an unreadable image");
  }
  struct Unlock {
    HGLOBAL block;
    ~Unlock() { GlobalUnlock(block); }
  } unlock{block};
  const DibView whole(p, size);
  if (whole.width() <= 0 || whole.height() <= 0) throw ImageError("the library returned an empty image");
  // GlobalSize may exceed the size asked for at allocation, so the view is cut to what the header
  // implies. A 24-bit image of 10 by 10 has a 32-byte stride and thus 320 bytes of rows.
  uint64_t need = whole.bitsOffset() + uint64_t(whole.stride()) * uint64_t(whole.height());
  if (need > size) throw ImageError("the library returned an image shorter than its header");
  use(DibView(p, size_t(need)));
}

// Copies because the view ends with the lock; the block still belongs to the caller.
Dib FromBlock(HGLOBAL block) {
  Dib dib;
  WithBlockDib(block, [&](const DibView& view) { dib = CopyOf(view); });
  return dib;
}

}  // namespace rastello
