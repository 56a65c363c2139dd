#include "adjust/gamma_correction.h"

#include <cmath>

#include "adjust/pixel_adjustment_frame.h"
#include "frame/export_guard.h"
#include "rastellox/panel_entries.h"
#include "rastellox/rastellox.h"

namespace rx::adjust {

ByteTable GammaTable(uint32_t gamma) {
  const double exponent = std::log(static_cast<double>(gamma)) / std::log(100.0);
  ByteTable table{};
  for (int v = 0; v < 256; ++v) {
    const double p = std::pow(static_cast<double>(v), exponent);
    // Truncating then clamping; the clamp comes first in doubles so that an
    // infinite or huge power never reaches the integer conversion.
    table[static_cast<size_t>(v)] = !(p >= 0.0)  ? uint8_t{0}
                                    : p >= 255.0 ? uint8_t{255}
                                                 : static_cast<uint8_t>(p);
  }
  return table;
}

namespace {

struct GammaAdjustment {
  UINT red, green, blue;

  bool ParametersValid() const {
    for (uint32_t g : {red, green, blue})
      if (g < kMinGamma || g > kMaxGamma) return false;
    return true;
  }
  DialogOutcome AskUser(ThreadContext& ctx, os::Handle source) {
    return CallParameterDialog<GammaCorrectionUIFn>(
        ctx, "GammaCorrectionUI", static_cast<HGLOBAL>(source), &red, &green, &blue);
  }
  // The width rounded up to a multiple of the columns per tick.
  int32_t ProgressTotal(int32_t width) const {
    const int64_t total = (int64_t{width} + 4) / 5 * 5;
    return static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
  }
  GammaStep MakeStep() const {
    return GammaStep{GammaTable(red), GammaTable(green), GammaTable(blue)};
  }
};

}  // namespace

}  // namespace rx::adjust

extern "C" RX_API HGLOBAL RX_CALL GammaCorrection(HGLOBAL hDib, UINT gammaRed, UINT gammaGreen,
                                                  UINT gammaBlue, UINT uiMode, HWND owner) {
  return rx::GuardColorExport(rx::ColorStatus::kCopyFailed, nullptr, [&] {
    rx::adjust::GammaAdjustment adjustment{gammaRed, gammaGreen, gammaBlue};
    return static_cast<HGLOBAL>(rx::adjust::RunPixelAdjustment(hDib, uiMode, owner, adjustment));
  });
}
