// A C++ program as a user of the installed library writes it: the handles owned
// by unique_ptr, a 4 x 2 8-bit grey ramp dithered to 1 bit, and the dithered
// rows checked against the threshold worked out by hand. Exits 0 only if
// everything agrees.
#include <rastellox/rastellox.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

struct BlockFree {
  void operator()(void* block) const { GlobalFree(static_cast<HGLOBAL>(block)); }
};
using Block = std::unique_ptr<void, BlockFree>;

int failures = 0;

void Expect(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "demo.cpp: %s\n", what);
    ++failures;
  }
}

// A 4 x 2 8-bit image with a grey palette: every pixel black (0) or white (255).
Block BlackAndWhite() {
  constexpr int kWidth = 4, kHeight = 2, kStride = 4, kColours = 256;
  const SIZE_T size = 40 + 4 * kColours + kStride * kHeight;
  Block dib(GlobalAlloc(GHND, size));
  auto* bytes = static_cast<BYTE*>(GlobalLock(dib.get()));
  BITMAPINFOHEADER header{};
  header.biSize = 40;
  header.biWidth = kWidth;
  header.biHeight = kHeight;
  header.biPlanes = 1;
  header.biBitCount = 8;
  header.biClrUsed = kColours;
  std::memcpy(bytes, &header, sizeof header);
  for (int i = 0; i < kColours; ++i) {
    const BYTE quad[4] = {BYTE(i), BYTE(i), BYTE(i), 0};
    std::memcpy(bytes + 40 + 4 * i, quad, 4);
  }
  const BYTE rows[kStride * kHeight] = {0, 255, 0, 255, 255, 255, 0, 0};
  std::memcpy(bytes + 40 + 4 * kColours, rows, sizeof rows);
  GlobalUnlock(dib.get());
  return dib;
}

}  // namespace

int main() {
  Block source = BlackAndWhite();
  Block dithered(DitherFS4(static_cast<HGLOBAL>(source.get()), 1));
  Expect(dithered != nullptr, "DitherFS4 to 1 bit failed");
  if (dithered) {
    const auto* bytes = static_cast<const BYTE*>(GlobalLock(dithered.get()));
    BITMAPINFOHEADER header;
    std::memcpy(&header, bytes, sizeof header);
    Expect(header.biBitCount == 1 && header.biWidth == 4 && header.biHeight == 2,
           "the result is not a 4 x 2 1-bit image");
    // Pure black and white carry no error to diffuse: the bits are the pixels,
    // most significant first, after a 2-entry palette.
    const BYTE* rows = bytes + 40 + 2 * 4;
    Expect((rows[0] & 0xF0) == 0x50, "the first row is not 0101");
    Expect((rows[4] & 0xF0) == 0xC0, "the second row is not 1100");
    GlobalUnlock(dithered.get());
  }
  // Asked for 3 bits: no such depth, no image.
  Expect(DitherFS4(static_cast<HGLOBAL>(source.get()), 3) == nullptr, "3 bits were accepted");
  if (failures == 0) std::printf("demo.cpp: all checks passed\n");
  return failures == 0 ? 0 : 1;
}
