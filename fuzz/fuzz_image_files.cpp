// The tool's picture files on arbitrary bytes: the BMP and PNG readers (called
// directly, whatever the signature), every format through the codec interface,
// the file layer (the bytes as a file on disk, read by its content, written back
// under each extension through the temporary-name-and-rename path) and every
// encoder. A file either fails with ImageError or reads as a picture; a picture
// that was read must encode in every format that can hold it and decode again:
// to the same DIB in BMP, to the same picture in PNG (see SamePictureInPng), to
// the same geometry in TIFF and JPEG. Those round trips are checked outside any
// catch, so a re-decode that fails is a finding, not an ignored error.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "image_io/bmp.h"
#include "image_io/codecs.h"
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

// Encoding and re-decoding in every format must give the picture back. A
// colour-space-tagged picture is kept only by the formats that keep tags; the
// others refuse it by design, and nothing else may be refused.
void CheckRoundTrips(const rastello::Dib& dib) {
  using rastello::ImageFormat;
  for (ImageFormat format : {ImageFormat::kBmp, ImageFormat::kPng, ImageFormat::kTiff,
                             ImageFormat::kJpeg}) {
    std::vector<uint8_t> encoded;
    try {
      encoded = rastello::EncodeImage(dib, format, rastello::CurrentCodecOptions());
    } catch (const rastello::ImageError&) {
      if (dib.compression() == 0 || rastello::KeepsColorSpaceTags(format))
        Finding("an encoder refused a picture its format holds");
      continue;
    }
    rastello::Dib again;
    if (!TryDecode([&] { return rastello::DecodeImage(encoded); }, again)) Finding("a re-decode failed");
    switch (format) {
      case ImageFormat::kBmp:
        if (again.bytes != dib.bytes) Finding("BMP re-decode differs");
        break;
      case ImageFormat::kPng:
        if (!SamePictureInPng(again, dib)) Finding("PNG re-decode differs");
        break;
      default:
        if (again.width() != dib.width() || again.height() != dib.height())
          Finding("a re-decode has another geometry");
        break;
    }
  }
}

const std::string& Scratch() {
  static const std::string base = "/tmp/rastellox-fuzz-files-" + std::to_string(getpid());
  return base;
}

// The file layer: the bytes written as a file, read back by content, and the
// picture written under each extension and read again.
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
    // A tagged picture is written only where its tag is kept.
    if (read.compression() != 0 && !rastello::KeepsColorSpaceTags(rastello::FormatFromName(output)))
      continue;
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
  // The two readers of the tool's own formats, on every input.
  for (int format = 0; format < 2; ++format) {
    rastello::Dib dib;
    if (TryDecode([&] { return format == 0 ? rastello::DecodeBmp(file) : rastello::DecodePng(file); },
                  dib))
      CheckRoundTrips(dib);
  }
  // Every format by its content, as the tool reads a file.
  rastello::Dib decoded;
  const bool any = TryDecode([&] { return rastello::DecodeImage(file); }, decoded);
  if (any) CheckRoundTrips(decoded);
  // The file layer on a share of the inputs only: it touches the disk.
  if ((size & 7) == 0) CheckFileLayer(file, any ? &decoded : nullptr);
  return 0;
}
