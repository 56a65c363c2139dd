#include "adjust/cmyk_levels.h"

#include "adjust/pixel_adjustment_frame.h"
#include "frame/export_guard.h"
#include "rastellox/panel_entries.h"
#include "rastellox/rastellox.h"

namespace rx::adjust {

double LevelFactor(int32_t level) {
  if (level >= 0) return static_cast<double>(level) / 100.0 + 1.0;
  return static_cast<double>(level + 100) / 100.0;
}

std::array<uint8_t, 256> InkScaleTable(double factor) {
  std::array<uint8_t, 256> table{};
  for (int b = 0; b < 256; ++b) {
    const double scaled = static_cast<double>(b) * factor;
    // Truncation toward zero maps (−1, 0) to 0 as well, so clamping in doubles
    // first gives the same bytes and keeps huge values from the conversion.
    table[static_cast<size_t>(b)] = !(scaled >= 0.0)  ? uint8_t{0}
                                    : scaled >= 255.0 ? uint8_t{255}
                                                      : static_cast<uint8_t>(scaled);
  }
  return table;
}

namespace {

struct CmykLevelsAdjustment {
  int32_t levels[4];    // cyan, magenta, yellow, black, as the caller gave them
  double factors[4]{};  // what the dialog edits and the step uses

  bool ParametersValid() const {
    for (int32_t level : levels)
      if (level < kMinLevel || level > kMaxLevel) return false;
    return true;
  }
  DialogOutcome AskUser(ThreadContext& ctx, os::Handle source) {
    return CallParameterDialog<ColorCMYKLevelsUIFn>(ctx, "ColorCMYKLevelsUI",
                                                    static_cast<HGLOBAL>(source), &factors[0],
                                                    &factors[1], &factors[2], &factors[3]);
  }
  int32_t ProgressTotal(int32_t width) const { return ColumnsPlusOne(width); }
  CmykLevelsStep MakeStep() const {
    return CmykLevelsStep{InkScaleTable(factors[0]), InkScaleTable(factors[1]),
                          InkScaleTable(factors[2]), InkScaleTable(factors[3])};
  }
};

}  // namespace

}  // namespace rx::adjust

extern "C" RX_API HGLOBAL RX_CALL ColorCMYKLevels(HGLOBAL hDib, int cyanLevel, int magentaLevel,
                                                  int yellowLevel, int blackLevel, UINT uiMode,
                                                  HWND owner) {
  return rx::GuardColorExport(rx::ColorStatus::kCopyFailed, nullptr, [&] {
    rx::adjust::CmykLevelsAdjustment adjustment{{cyanLevel, magentaLevel, yellowLevel, blackLevel}};
    // The factors are formed before anything is locked; for levels out of range
    // they are never used.
    for (int i = 0; i < 4; ++i)
      adjustment.factors[i] = rx::adjust::LevelFactor(adjustment.levels[i]);
    return static_cast<HGLOBAL>(rx::adjust::RunPixelAdjustment(hDib, uiMode, owner, adjustment));
  });
}
