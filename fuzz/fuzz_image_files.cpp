// The tool's BMP and PNG readers on arbitrary bytes: a picture or an error,
// never a crash; what is read writes back and reads again the same.
#include <cstdint>
#include <vector>

#include "image_io/bmp.h"
#include "image_io/png_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> file(data, data + size);
  for (int format = 0; format < 2; ++format) {
    try {
      rastello::Dib dib = format == 0 ? rastello::DecodeBmp(file) : rastello::DecodePng(file);
      rastello::Dib again = rastello::DecodeBmp(rastello::EncodeBmp(dib));
      if (again.bytes != dib.bytes) __builtin_trap();
    } catch (const rastello::ImageError&) {
    }
  }
  return 0;
}
