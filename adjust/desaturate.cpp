/*
 * Turns an image grey by passing a Desaturation to RunPixelAdjustment; the step it makes only
 * points at a process-wide table, so the HSI conversions run while that table is built and not per
 * pixel.
 */
#include "adjust/desaturate.h"

#include "adjust/pixel_adjustment_frame.h"
#include "color/conversions.h"
#include "frame/export_guard.h"
#include "rastellox/panel_entries.h"
#include "rastellox/rastellox.h"

namespace rx::adjust {

namespace {

std::array<uint8_t, 65536> BuildGreyTable() {
  std::array<uint8_t, 65536> table{};
  for (int hi = 0; hi < 256; ++hi) {
    // Entries with lo above hi stay 0 and are never looked up, since the index is formed from a
    // pixel's largest and smallest byte: 10, 200, 90 reads entry 200 × 256 + 10 = 51210.
    for (int lo = 0; lo <= hi; ++lo) {
      const uint8_t rgb[3] = {static_cast<uint8_t>(hi), static_cast<uint8_t>(lo),
                              static_cast<uint8_t>(lo)};
      uint8_t hsi[3];
      color::RGBtoHSI(hsi, rgb);
      hsi[1] = 0;
      uint8_t grey[3];
      color::HSItoRGB(grey, hsi);
      table[static_cast<size_t>(hi) << 8 | static_cast<size_t>(lo)] = grey[0];
    }
  }
  return table;
}

struct Desaturation {
  bool ParametersValid() const { return true; }
  DialogOutcome AskUser(ThreadContext& ctx, os::Handle source) {
    return CallParameterDialog<DesaturateUIFn>(ctx, "DesaturateUI", static_cast<HGLOBAL>(source));
  }
  int32_t ProgressTotal(int32_t width) const { return ColumnsPlusOne(width); }
  DesaturateStep MakeStep() const { return DesaturateStep{&DesaturateGreyTable()}; }
};

}  // namespace

const std::array<uint8_t, 65536>& DesaturateGreyTable() {
  // The first call builds the table and concurrent callers wait for it; its static lifetime keeps
  // the pointer held by each step valid.
  static const std::array<uint8_t, 65536> table = BuildGreyTable();
  return table;
}

}  // namespace rx::adjust

extern "C" RX_API HGLOBAL RX_CALL Desaturate(HGLOBAL hDib, UINT uiMode, HWND owner) {
  return rx::GuardColorExport(rx::ColorStatus::kCopyFailed, nullptr, [&] {
    rx::adjust::Desaturation adjustment;
    return static_cast<HGLOBAL>(rx::adjust::RunPixelAdjustment(hDib, uiMode, owner, adjustment));
  });
}
