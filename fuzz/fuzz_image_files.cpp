// The tool's picture files on arbitrary bytes: the BMP and PNG readers, the
// file layer (the bytes as a file on disk, read by its signature, written back
// under both extensions through the temporary-name-and-rename path) and both
// encoders. A file either fails with ImageError or reads as a picture; a picture
// that was read must encode, and decode again to the same DIB, in every format
// that can hold it. Those round trips are checked outside any catch, so a
// re-decode that fails is a finding, not an ignored error.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "image_io/bmp.h"
#include "image_io/image_file.h"
#include "image_io/png_file.h"

namespace {

[[noreturn]] void Finding(const char* what) {
  std::fprintf(stderr, "round trip broken: %s\n", what);
  __builtin_trap();
}

// Decodes with `decode`; nothing when the bytes are refused with ImageError.
template <class Decode>
bool TryDecode(Decode&& decode, rastello::Dib& out) {
  try {
    out = decode();
    return true;
  } catch (const rastello::ImageError&) {
    return false;
  }
}

// Whether two DIBs hold the same picture as far as PNG can hold one: the same
// header but for the resolution fields (PNG keeps none of a BMP's values, and
// the reader writes its own), the same colour table but for each entry's fourth
// byte (PNG palettes have three), and the same pixels, row padding and the
// unused bits after a row's last pixel aside.
bool SamePictureInPng(const rastello::Dib& a, const rastello::Dib& b) {
  if (a.bytes.size() != b.bytes.size() || a.bytes.size() < 40) return false;
  for (size_t i = 0; i < a.bitsOffset() && i < a.bytes.size(); ++i) {
    const bool resolution = i >= 24 && i < 32;
    const bool reserved = i >= 40 && (i - 40) % 4 == 3;
    if (!resolution && !reserved && a.bytes[i] != b.bytes[i]) return false;
  }
  const int64_t rows = a.height() < 0 ? -int64_t{a.height()} : a.height();
  const uint64_t bits = uint64_t(a.bitCount()) * uint64_t(a.width());
  for (int64_t y = 0; y < rows; ++y) {
    const uint8_t* ra = a.row(static_cast<int32_t>(y));
    const uint8_t* rb = b.row(static_cast<int32_t>(y));
    if (std::memcmp(ra, rb, bits / 8) != 0) return false;
    if (bits % 8 != 0) {
      const auto mask = static_cast<uint8_t>(0xFF00 >> (bits % 8));
      if ((ra[bits / 8] & mask) != (rb[bits / 8] & mask)) return false;
    }
  }
  return true;
}

// Encoding and re-decoding in both formats must give the picture back (BMP
// exactly, PNG as far as it holds one). A colour-space-tagged picture is kept
// only by BMP; PNG refuses it by design.
void CheckRoundTrips(const rastello::Dib& dib) {
  const std::vector<uint8_t> bmp = rastello::EncodeBmp(dib);
  rastello::Dib again;
  if (!TryDecode([&] { return rastello::DecodeBmp(bmp); }, again)) Finding("BMP re-decode failed");
  if (again.bytes != dib.bytes) Finding("BMP re-decode differs");
  std::vector<uint8_t> png;
  try {
    png = rastello::EncodePng(dib);
  } catch (const rastello::ImageError&) {
    if (dib.compression() == 0) Finding("PNG encoder refused an untagged picture");
    return;
  }
  if (!TryDecode([&] { return rastello::DecodePng(png); }, again)) Finding("PNG re-decode failed");
  if (!SamePictureInPng(again, dib)) Finding("PNG re-decode differs");
}

const std::string& Scratch() {
  static const std::string base = "/tmp/rastellox-fuzz-files-" + std::to_string(getpid());
  return base;
}

// The file layer: the bytes written as a file, read back by signature, and the
// picture written under both extensions and read again.
void CheckFileLayer(const std::vector<uint8_t>& file, const rastello::Dib* decoded) {
  const std::string input = Scratch() + ".in";
  {
    std::ofstream out(input, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  }
  rastello::Dib read;
  const bool readable = TryDecode([&] { return rastello::ReadImageFile(input); }, read);
  std::remove(input.c_str());
  if (readable != (decoded != nullptr)) Finding("the file layer and the decoders disagree");
  if (!readable) return;
  if (read.bytes != decoded->bytes) Finding("the file layer read another picture");
  for (const char* extension : {".bmp", ".png"}) {
    const std::string output = Scratch() + extension;
    const bool tagged = read.compression() != 0;
    try {
      rastello::CheckOutputName(output, tagged);
    } catch (const rastello::ImageError&) {
      continue;  // a tagged picture is not written as PNG
    }
    rastello::WriteImageFile(output, read);
    rastello::Dib back;
    const bool ok = TryDecode([&] { return rastello::ReadImageFile(output); }, back);
    std::remove(output.c_str());
    if (!ok) Finding("a written file does not read back");
    const bool same = extension[1] == 'b' ? back.bytes == read.bytes : SamePictureInPng(back, read);
    if (!same) Finding("a written file reads back as another picture");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> file(data, data + size);
  rastello::Dib decoded;
  bool any = false;
  const bool isBmp = size >= 2 && data[0] == 'B' && data[1] == 'M';
  const bool isPng = size >= 8 && data[0] == 0x89 && data[1] == 'P';
  for (int format = 0; format < 2; ++format) {
    rastello::Dib dib;
    const bool ok = TryDecode(
        [&] { return format == 0 ? rastello::DecodeBmp(file) : rastello::DecodePng(file); }, dib);
    if (!ok) continue;
    CheckRoundTrips(dib);
    if ((format == 0 && isBmp) || (format == 1 && isPng)) {
      decoded = dib;
      any = true;
    }
  }
  // The file layer on a share of the inputs only: it touches the disk.
  if ((size & 7) == 0) CheckFileLayer(file, any ? &decoded : nullptr);
  return 0;
}
