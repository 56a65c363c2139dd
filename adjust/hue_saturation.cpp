/*
 * Shifts hue, saturation and intensity of the pixels whose hue lies in a chosen range and returns
 * the result as a new image. The exported function converts degrees to hue byte steps and hands
 * the adjustment to RunPixelAdjustment, which checks the values, copies the image, may let a
 * dialog edit them, and only then asks for the step.
 */
#include "adjust/hsi_shift_steps.h"
#include "adjust/pixel_adjustment_frame.h"
#include "frame/export_guard.h"
#include "rastellox/panel_entries.h"
#include "rastellox/rastellox.h"

namespace rx::adjust {

namespace {

struct HueSaturationAdjustment {
  int32_t hueShift;  // degrees, as the caller gave them
  UINT rangeStart, rangeEnd;
  // What the dialog edits and the step uses: k, lo and hi on the hue byte scale.
  int hueStep, saturationDelta, intensityDelta;
  int rangeLow = 0, rangeHigh = 255;

  bool SelectsEveryHue() const { return rangeStart == 0 && rangeEnd == 0; }

  bool ParametersValid() const {
    if (hueShift < -180 || hueShift > 180) return false;
    if (saturationDelta < -255 || saturationDelta > 255) return false;
    if (intensityDelta < -255 || intensityDelta > 255) return false;
    // Two zero bounds must pass before the inequality test, which refuses other equal pairs such
    // as 90 and 90. A start above the end, such as 300 and 60, is accepted.
    if (SelectsEveryHue()) return true;
    return rangeStart <= 360 && rangeEnd <= 360 && rangeStart != rangeEnd;
  }
  // The dialog writes straight into these fields after ParametersValid has run, and its values are
  // not checked again.
  DialogOutcome AskUser(ThreadContext& ctx, os::Handle source) {
    return CallParameterDialog<ColorHueSaturationUIFn>(
        ctx, "ColorHueSaturationUI", static_cast<HGLOBAL>(source), &hueStep, &saturationDelta,
        &intensityDelta, &rangeLow, &rangeHigh);
  }
  int32_t ProgressTotal(int32_t width) const { return ColumnsPlusOne(width); }
  HueSaturationStep MakeStep() const {
    // A negative bound left by the dialog becomes a huge unsigned value, which the fast rows treat
    // as 256, above every hue byte.
    return HueSaturationStep{
        HueRange{static_cast<uint32_t>(rangeLow), static_cast<uint32_t>(rangeHigh)},
        HsiShift{hueStep, saturationDelta, intensityDelta}};
  }
};

}  // namespace

}  // namespace rx::adjust

extern "C" RX_API HGLOBAL RX_CALL ColorHueSaturation(HGLOBAL hDib, int hueShift,
                                                     int saturationDelta, int intensityDelta,
                                                     UINT rangeStart, UINT rangeEnd, UINT uiMode,
                                                     HWND owner) {
  using namespace rx::adjust;
  return rx::GuardColorExport(rx::ColorStatus::kCopyFailed, nullptr, [&] {
    HueSaturationAdjustment adjustment{hueShift,        rangeStart,
                                       rangeEnd,        DegreesToHueSteps(hueShift),
                                       saturationDelta, intensityDelta};
    // Bounds beyond 360 are refused by the check; they are never converted.
    if (!adjustment.SelectsEveryHue() && rangeStart <= 360 && rangeEnd <= 360) {
      adjustment.rangeLow = DegreesToHueSteps(rangeStart);
      adjustment.rangeHigh = DegreesToHueSteps(rangeEnd);
    }
    return static_cast<HGLOBAL>(RunPixelAdjustment(hDib, uiMode, owner, adjustment));
  });
}
