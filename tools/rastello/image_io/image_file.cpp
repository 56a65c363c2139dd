#include "image_io/image_file.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>

#include "image_io/codecs.h"

namespace rastello {

Dib ReadImageFile(const std::string& path) {
  std::vector<uint8_t> file;
  if (path == "-") {
    file.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  } else {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ImageError("cannot open " + path);
    file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  try {
    return DecodeImage(file);
  } catch (const ImageError& e) {
    throw ImageError((path == "-" ? std::string("standard input") : path) + ": " + e.what());
  }
}

void CheckOutputName(const std::string& path, bool tagged) {
  ImageFormat format = OutputFormatFor(path);
  if (format == ImageFormat::kUnknown)
    throw ImageError(path + ": the output name must end in .bmp, .png, .jpg, .jpeg, .tif or .tiff "
                     "(or give --format)");
  if (tagged && !KeepsColorSpaceTags(format))
    throw ImageError(path + ": colour-space-converted images keep their tag only in BMP; use a .bmp name");
}

void WriteImageFile(const std::string& path, const Dib& dib) {
  CheckOutputName(path);
  std::vector<uint8_t> bytes = EncodeImage(dib, OutputFormatFor(path), CurrentCodecOptions());
  if (path == "-") {
    std::cout.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    std::cout.flush();
    if (!std::cout) throw ImageError("cannot write to standard output");
    return;
  }
  std::string temporary = path + ".partial";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
      std::remove(temporary.c_str());
      throw ImageError("cannot write " + path);
    }
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    throw ImageError("cannot write " + path);
  }
}

HGLOBAL ToBlock(const Dib& dib) {
  HGLOBAL block = GlobalAlloc(GHND, dib.bytes.size());
  if (!block) throw ImageError("out of memory");
  void* p = GlobalLock(block);
  if (!p) {
    GlobalFree(block);
    throw ImageError("out of memory");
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
