// The adjustments as callables for table-driven tests, each paired with its
// restatement, and small helpers to build and inspect blocks.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "rastellox/platform.h"
#include "rastellox/rastellox.h"
#include "reference.h"
#include "test_dib.h"

namespace adjust_test {

// One per-pixel adjustment with fixed parameters: how to call it with a uiMode
// and an owner window, and the restated per-pixel step it must equal.
struct PixelCase {
  std::string name;
  std::function<HGLOBAL(HGLOBAL, UINT uiMode, HWND owner)> run;
  adjust_ref::Step step;
};

inline std::vector<PixelCase> PixelCases() {
  using namespace adjust_ref;
  const RastelloColor color{90, 120, 160};        // blue, green, red
  const RastelloTolerance tolerance{50, 40, 30};  // red, green, blue
  return {
      {"Desaturate", [](HGLOBAL h, UINT m, HWND o) { return Desaturate(h, m, o); },
       DesaturateStep()},
      {"GammaMixed",
       [](HGLOBAL h, UINT m, HWND o) { return GammaCorrection(h, 10, 200, 377, m, o); },
       GammaStep(10, 200, 377)},
      {"GammaOne",
       [](HGLOBAL h, UINT m, HWND o) { return GammaCorrection(h, 100, 100, 100, m, o); },
       GammaStep(100, 100, 100)},
      {"CmykLevelsMixed",
       [](HGLOBAL h, UINT m, HWND o) { return ColorCMYKLevels(h, 14, -30, 60, -100, m, o); },
       CmykLevelsStep(LevelFactor(14), LevelFactor(-30), LevelFactor(60), LevelFactor(-100))},
      {"CmykLevelsBoost",  // scaled inks whose sums pass 255
       [](HGLOBAL h, UINT m, HWND o) { return ColorCMYKLevels(h, 100, 100, 0, 50, m, o); },
       CmykLevelsStep(2.0, 2.0, 1.0, 1.5)},
      {"HueSaturationAllHues",
       [](HGLOBAL h, UINT m, HWND o) { return ColorHueSaturation(h, 90, 40, -20, 0, 0, m, o); },
       HueSaturationStep(63, 40, -20, 0, 255)},
      {"HueSaturationWrappingRange",
       [](HGLOBAL h, UINT m, HWND o) {
         return ColorHueSaturation(h, -142, 100, 30, 300, 60, m, o);
       },
       HueSaturationStep(-100, 100, 30, 212, 42)},
      {"HueSaturationPlainRange",
       [](HGLOBAL h, UINT m, HWND o) {
         return ColorHueSaturation(h, 180, -255, 255, 30, 200, m, o);
       },
       HueSaturationStep(127, -255, 255, 21, 141)},
      {"ReplaceColor",
       [color, tolerance](HGLOBAL h, UINT m, HWND o) {
         return ReplaceColor(h, color, tolerance, 142, -60, 25, m, o);
       },
       ReplaceColorStep(Rgb{160, 120, 90}, Rgb{50, 40, 30}, 100, -60, 25)},
  };
}

// The host's part before any progress dialog can open: register the bar class.
inline bool RegisterProgressBar() {
  INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_PROGRESS_CLASS};
  return InitCommonControlsEx(&controls) != FALSE;
}

inline void PutHeader32(HGLOBAL block, size_t offset, uint32_t value) {
  auto* p = static_cast<uint8_t*>(GlobalLock(block));
  std::memcpy(p + offset, &value, 4);
  GlobalUnlock(block);
}
inline void PutHeader16(HGLOBAL block, size_t offset, uint16_t value) {
  auto* p = static_cast<uint8_t*>(GlobalLock(block));
  std::memcpy(p + offset, &value, 2);
  GlobalUnlock(block);
}

// Header field offsets of a BITMAPINFOHEADER.
inline constexpr size_t kBiSize = 0, kBiWidth = 4, kBiHeight = 8, kBiBitCount = 14,
                        kBiCompression = 16, kBiSizeImage = 20;

// A 24-bit image of the given pixels, in top-to-bottom, left-to-right order.
inline rxtest::Image ImageOf(int width, int height, const std::vector<adjust_ref::Rgb>& pixels) {
  rxtest::Image image = rxtest::BlankImage(width, height, 24);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = image.row(height - 1 - y);
    for (int x = 0; x < width; ++x) {
      const adjust_ref::Rgb& c = pixels[static_cast<size_t>(y * width + x)];
      row[3 * x] = c.b, row[3 * x + 1] = c.g, row[3 * x + 2] = c.r;
    }
  }
  return image;
}

inline adjust_ref::Rgb PixelAt(const rxtest::Image& image, int x, int y) {
  const uint8_t* p = image.row(image.height - 1 - y) + 3 * x;
  return {p[2], p[1], p[0]};
}

// Frees the block when the test ends, whatever happens.
struct BlockGuard {
  HGLOBAL block;
  explicit BlockGuard(HGLOBAL b) : block(b) {}
  ~BlockGuard() {
    if (block) GlobalFree(block);
  }
  BlockGuard(const BlockGuard&) = delete;
  BlockGuard& operator=(const BlockGuard&) = delete;
};

}  // namespace adjust_test
