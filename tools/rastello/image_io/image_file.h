// Reading and writing picture files, and moving pictures in and out of the global
// memory blocks the library works on.
//
// The file layer keeps the tool's promises about files: an input is opened and
// its kind and signature checked before anything large is read (a folder or a
// device is refused), an output is written under a fresh temporary name in its
// own folder (created exclusively, so no user file is ever touched) and renamed
// over the target only when complete, and every failure names the file and the
// operating system's reason.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "image_io/raster.h"
#include "rastellox/rastellox.h"

namespace rastello {

namespace sys {
class TemporaryFile;
}

// Reads a picture file (its format decided by its signature, not its name).
Dib ReadImageFile(const std::string& path);
// Writes by the extension of `path`. The file appears whole or not at all.
void WriteImageFile(const std::string& path, const DibView& dib);

// Checks made before any work: the output name's extension (a UsageError if the
// format is unknown, or if `tagged` images cannot be stored in it), that the
// output is not a folder, and that its folder exists and can be written
// (ImageError with the reason).
void CheckOutputName(const std::string& path, bool tagged = false);
// Throws UsageError when `output` exists and is the same file as `input` (same
// device and inode, so also through symbolic or hard links).
void CheckNotSameFile(const std::string& input, const std::string& output);
// True when both names exist and are one file.
bool SameFile(const std::string& a, const std::string& b);

// The bytes of a file, read after checking that it is a regular file or a pipe
// and that it starts with the signature of a picture format the tool reads.
std::vector<uint8_t> ReadPictureBytes(const std::string& path);
// Writes `bytes` to `path` through a temporary file in the same folder; the
// temporary file is removed on any failure or interruption, and the rename is a
// CommitSection (see cli/interrupt.h).
void WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes);

// Several outputs put in place together: each is encoded and written whole under
// its temporary name as it is added, and Commit renames them all in one
// CommitSection, so that a signal leaves either none of them or all of them in
// place. What is not committed is removed on destruction.
class OutputSet {
 public:
  OutputSet();
  OutputSet(const OutputSet&) = delete;
  OutputSet& operator=(const OutputSet&) = delete;
  ~OutputSet();
  void Add(const std::string& path, const DibView& dib);
  void AddBytes(const std::string& path, const std::vector<uint8_t>& bytes);
  void Commit();

 private:
  struct Staged {
    std::string path;
    std::unique_ptr<sys::TemporaryFile> file;
  };
  std::vector<Staged> staged_;
};

// A movable block holding the DIB, as a Windows caller would pass it.
HGLOBAL ToBlock(const Dib& dib);
// The DIB a block returned by the library holds, checked against the block's size.
Dib FromBlock(HGLOBAL block);
// Calls `use` with that DIB read in place, the block locked meanwhile (no copy).
void WithBlockDib(HGLOBAL block, const std::function<void(const DibView&)>& use);

}  // namespace rastello
