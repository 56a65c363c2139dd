// The tool's picture files on arbitrary bytes: the BMP and PNG readers (called
// directly, whatever the signature), every format through the one decode entry
// the tool uses (BMP, PNG, JPEG or TIFF by signature; the first byte may also
// name a format the signature test would miss), the file layer (the bytes as a
// file on disk, read by its content, written back under .bmp and .png through
// the temporary-name-and-rename path) and every encoder. A file either fails
// with ImageError or reads as a picture; a picture that was read must encode in
// every format that holds it and decode again: to the same DIB in BMP, to the
// same pixels in PNG and TIFF, to the same geometry in JPEG. Those round trips
// are checked outside any catch, so a re-decode that fails is a finding, not an
// ignored error.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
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

// Decodes with `decode`; false when the bytes are refused with ImageError.
template <class Decode>
bool TryDecode(Decode&& decode, rastello::Dib& out) {
  try {
    out = decode();
    return true;
  } catch (const rastello::ImageError&) {
    return false;
  }
}

// The colour of every pixel the same (tables may differ in length and in their
// reserved bytes, headers in resolution).
bool SamePixels(const rastello::Dib& a, const rastello::Dib& b) {
  if (a.width() != b.width() || a.height() != b.height() || a.bitCount() != b.bitCount()) return false;
  const uint16_t bits = a.bitCount();
  const size_t used = (size_t(bits) * size_t(a.width()) + 7) / 8;
  for (int32_t y = 0; y < a.height(); ++y) {
    if (bits > 8) {
      if (!std::equal(a.row(y), a.row(y) + used, b.row(y))) return false;
      continue;
    }
    for (int32_t x = 0; x < a.width(); ++x) {
      uint32_t bit = uint32_t(x) * bits, mask = (1u << bits) - 1;
      uint32_t ia = (a.row(y)[bit / 8] >> (8 - bits - bit % 8)) & mask;
      uint32_t ib = (b.row(y)[bit / 8] >> (8 - bits - bit % 8)) & mask;
      if (ia >= a.colorTableEntries() || ib >= b.colorTableEntries()) return false;
      if (!std::equal(a.colorTable() + 4 * ia, a.colorTable() + 4 * ia + 3, b.colorTable() + 4 * ib)) return false;
    }
  }
  return true;
}

// Whether the pixels of a PNG or TIFF re-decode are compared: untagged, without
// alpha, and small, so that a run stays well under the time limit.
bool ComparesPixels(const rastello::Dib& dib) {
  return dib.compression() == 0 && dib.bitCount() != 32 &&
         int64_t(dib.width()) * dib.height() <= (1 << 16);
}

// Encoding and re-decoding in every format must give the picture back. BMP must
// take every picture; PNG every untagged one; TIFF and JPEG may refuse what they
// do not hold.
void CheckRoundTrips(const rastello::Dib& dib) {
  using rastello::ImageFormat;
  const rastello::Dib bmp = rastello::DecodeBmp(rastello::EncodeBmp(dib));
  if (bmp.bytes != dib.bytes) Finding("BMP re-decode differs");
  for (ImageFormat format : {ImageFormat::kPng, ImageFormat::kTiff, ImageFormat::kJpeg}) {
    if (format == ImageFormat::kJpeg && int64_t(dib.width()) * dib.height() > (1 << 16)) continue;
    std::vector<uint8_t> encoded;
    try {
      encoded = rastello::EncodeImage(dib, format, {});
    } catch (const rastello::ImageError&) {
      if (format == ImageFormat::kPng && dib.compression() == 0) Finding("PNG refused an untagged picture");
      continue;
    }
    rastello::Dib again;
    if (!TryDecode([&] { return rastello::DecodeImage(encoded); }, again)) Finding("a re-decode failed");
    if (format != ImageFormat::kJpeg && ComparesPixels(dib)) {
      if (!SamePixels(again, dib)) Finding("a PNG or TIFF re-decode has other pixels");
    } else if (again.width() != dib.width() || again.height() != dib.height()) {
      Finding("a re-decode has another geometry");
    }
  }
}

const std::string& Scratch() {
  static const std::string base = "/tmp/rastellox-fuzz-files-" + std::to_string(getpid());
  return base;
}

// The file layer: the bytes written as a file, read back by content, and the
// picture written under .bmp and .png and read again.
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
    const bool same = extension[1] == 'b'        ? back.bytes == read.bytes
                      : ComparesPixels(read) ? SamePixels(back, read)
                                             : back.width() == read.width() && back.height() == read.height();
    if (!same) Finding("a written file reads back as another picture");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> file(data, data + size);
  // The readers of the tool's own formats, on every input whatever it starts with.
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
  // Then without the first byte, which may name a format the signature test missed.
  if (size > 0) {
    file.erase(file.begin());
    rastello::Dib shifted;
    if (TryDecode([&] { return rastello::DecodeImage(file); }, shifted)) CheckRoundTrips(shifted);
  }
  return 0;
}
