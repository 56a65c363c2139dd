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

// The tables of the last few gammas this thread used. A table is 256 powers,
// about 3 µs, which was most of a call on a small picture; callers tend to
// repeat their gammas. Returned by value: a later lookup may reuse the entry.
ByteTable RecentGammaTable(uint32_t gamma) {
  struct Entry {
    uint32_t gamma = 0;
    bool filled = false;
    ByteTable table{};
  };
  thread_local std::array<Entry, 4> recent{};
  thread_local size_t next = 0;
  for (const Entry& entry : recent)
    if (entry.filled && entry.gamma == gamma) return entry.table;
  Entry& entry = recent[next];
  next = (next + 1) % recent.size();
  entry = Entry{gamma, true, GammaTable(gamma)};
  return entry.table;
}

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
    return GammaStep{RecentGammaTable(red), RecentGammaTable(green), RecentGammaTable(blue)};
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
