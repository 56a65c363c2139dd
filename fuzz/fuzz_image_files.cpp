// The tool's readers on arbitrary bytes, through the one entry the tool uses
// (BMP, PNG, JPEG or TIFF by signature): a picture or an error, never a crash;
// what is read writes back as BMP and reads again the same, and PNG and TIFF,
// which hold every depth a reader returns, give the same pixels back too.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "image_io/bmp.h"
#include "image_io/codecs.h"

namespace {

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> file(data, data + size);
  // The first byte may also name the format the signature test would miss.
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1 && size > 0) file.erase(file.begin());
    rastello::Dib dib;
    try {
      dib = rastello::DecodeImage(file);
    } catch (const rastello::ImageError&) {
      continue;
    }
    rastello::Dib again = rastello::DecodeBmp(rastello::EncodeBmp(dib));
    if (again.bytes != dib.bytes) __builtin_trap();
    // (Small pictures only: a run is to stay well under the one-second limit.)
    if (dib.compression() == 0 && dib.bitCount() != 32 && int64_t(dib.width()) * dib.height() <= (1 << 16)) {
      for (auto format : {rastello::ImageFormat::kPng, rastello::ImageFormat::kTiff}) {
        rastello::Dib back = rastello::DecodeImage(rastello::EncodeImage(dib, format, {}));
        if (!SamePixels(back, dib)) __builtin_trap();
      }
    }
  }
  return 0;
}
