/*
 * Shifts the pixels whose colour lies within a per-channel tolerance of a given colour and returns
 * a new image in which the others are unchanged. The export packs its arguments into an
 * adjustment; RunPixelAdjustment validates it, may let the dialog change it, then has MakeStep fix
 * the box and shift used for the pixels.
 */
#include "adjust/hsi_shift_steps.h"
#include "adjust/pixel_adjustment_frame.h"
#include "frame/export_guard.h"
#include "rastellox/panel_entries.h"
#include "rastellox/rastellox.h"

namespace rx::adjust {

namespace {

struct ReplaceColorAdjustment {
  int32_t hueShift;  // degrees, as the caller gave them
  // What the dialog edits and the step uses.
  int hueStep, saturationDelta, intensityDelta;
  RastelloColor color;          // blue, green, red
  RastelloTolerance tolerance;  // red, green, blue: the reverse order

  // The limits themselves are allowed: a hue shift of 180 passes, while 181 makes the call return
  // null with the invalid-argument status.
  bool ParametersValid() const {
    return hueShift >= -180 && hueShift <= 180 && saturationDelta >= -255 &&
           saturationDelta <= 255 && intensityDelta >= -255 && intensityDelta <= 255;
  }
  DialogOutcome AskUser(ThreadContext& ctx, os::Handle source) {
    return CallParameterDialog<ReplaceColorUIFn>(
        ctx, "ReplaceColorUI", static_cast<HGLOBAL>(source), &hueStep, &saturationDelta,
        &intensityDelta, &color, &tolerance);
  }
  int32_t ProgressTotal(int32_t width) const { return ColumnsPlusOne(width); }
  // The box is formed once the dialog has had its say.
  ReplaceColorStep MakeStep() const {
    // Bounds stay unclamped: blue 10 with tolerance 20 gives -10 to 30, which matches blue bytes 0
    // to 30. A tolerance of 0 matches only the exact value.
    const ColorBox box{color.blue - tolerance.blue,   color.blue + tolerance.blue,
                       color.green - tolerance.green, color.green + tolerance.green,
                       color.red - tolerance.red,     color.red + tolerance.red};
    return ReplaceColorStep{box, HsiShift{hueStep, saturationDelta, intensityDelta}};
  }
};

}  // namespace

}  // namespace rx::adjust

extern "C" RX_API HGLOBAL RX_CALL ReplaceColor(HGLOBAL hDib, RastelloColor color,
                                               RastelloTolerance tolerance, int hueShift,
                                               int saturationDelta, int intensityDelta, UINT uiMode,
                                               HWND owner) {
  using namespace rx::adjust;
  return rx::GuardColorExport(rx::ColorStatus::kCopyFailed, nullptr, [&] {
    // Members are filled by position, so this list must keep their declared order, degrees before
    // the converted step.
    ReplaceColorAdjustment adjustment{
        hueShift, DegreesToHueSteps(hueShift), saturationDelta, intensityDelta, color, tolerance};
    return static_cast<HGLOBAL>(RunPixelAdjustment(hDib, uiMode, owner, adjustment));
  });
}
