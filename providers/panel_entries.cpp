// The stand-in parameter dialog provider's entries: each shows the operation's
// values in a small modal dialog and, on OK, hands back what the user typed.
#include <array>
#include <string>

#include "panel_form.h"
#include "rastellox/panel_entries.h"

using panelkitx::Field;
using panelkitx::FieldKind;
using panelkitx::RunForm;

extern "C" {

int RX_CALL ColorCMYKLevelsUI(HGLOBAL, double* cyan, double* magenta, double* yellow,
                              double* black) {
  // Each pointer is read when the form opens and written on OK, so one null among them declines
  // before any dialog is shown, with the same 0 that Cancel gives.
  if (!cyan || !magenta || !yellow || !black) return 0;
  // The fields hold the caller's own pointers, not copies: an accepted form writes straight into
  // the caller's doubles, and a cancelled one leaves them as they were. The order here is the
  // order of the rows.
  std::array fields{Field{L"Cyan factor", FieldKind::kDouble, cyan},
                    Field{L"Magenta factor", FieldKind::kDouble, magenta},
                    Field{L"Yellow factor", FieldKind::kDouble, yellow},
                    Field{L"Black factor", FieldKind::kDouble, black}};
  return RunForm(L"CMYK levels", nullptr, fields);
}

int RX_CALL CONTRASTUI(HGLOBAL, short* brightness, short* contrast) {
  if (!brightness || !contrast) return 0;
  // The kind must match the pointed-to type, because the form casts the untyped pointer by it.
  // With kShort a typed 40000 is refused, being above 32767.
  std::array fields{Field{L"Brightness", FieldKind::kShort, brightness},
                    Field{L"Contrast", FieldKind::kShort, contrast}};
  return RunForm(L"Brightness and contrast", nullptr, fields);
}

// The filter's arguments are passed by value and its kernel is already loaded, so
// this dialog only shows them: OK runs the filter, Cancel does not.
int RX_CALL ColorConvUIW(HGLOBAL, UINT createNew, UINT greyMode, WORD filterKind, WORD kernelSize,
                         const WCHAR* kernelFile, short* kernel, UINT*) {
  // Widened copies, since kUnsigned reads a whole UINT through its pointer and would run past the
  // end of a 2-byte WORD.
  UINT kind = filterKind;
  UINT size = kernelSize;
  std::wstring coefficients;
  // A kernel of size n is read as n * n + 1 shorts, the divisor last: size 3 gives 10 numbers, and
  // the largest size accepted here, 7, gives 50. A null kernel or a larger size leaves the text
  // empty.
  if (kernel != nullptr && kernelSize <= 7) {
    for (int i = 0; i < kernelSize * kernelSize + 1; ++i) {
      if (i != 0) coefficients += L' ';
      coefficients += std::to_wstring(kernel[i]);
    }
  }
  // A text field's value is the address of a pointer to the text, hence these two locals. The
  // string must not change after c_str(), or the pointer the form reads would dangle. A null file
  // name shows as an empty box.
  const wchar_t* kernelText = coefficients.c_str();
  const wchar_t* fileText = kernelFile;
  // The flag at the end makes a field read-only, so OK neither parses nor stores it. The two text
  // fields need no flag: their kind alone has that effect.
  std::array fields{Field{L"New image", FieldKind::kUnsigned, &createNew, true},
                    Field{L"Grey mode", FieldKind::kUnsigned, &greyMode, true},
                    Field{L"Filter kind", FieldKind::kUnsigned, &kind, true},
                    Field{L"Kernel size", FieldKind::kUnsigned, &size, true},
                    Field{L"Kernel file", FieldKind::kText, &fileText},
                    Field{L"Kernel and divisor", FieldKind::kText, &kernelText}};
  return RunForm(L"Convolution", L"Apply this filter?", fields);
}

int RX_CALL ColorHueSaturationUI(HGLOBAL, int* hueStep, int* saturationDelta, int* intensityDelta,
                                 int* rangeLow, int* rangeHigh) {
  if (!hueStep || !saturationDelta || !intensityDelta || !rangeLow || !rangeHigh) return 0;
  std::array fields{Field{L"Hue shift", FieldKind::kInt, hueStep},
                    Field{L"Saturation change", FieldKind::kInt, saturationDelta},
                    Field{L"Intensity change", FieldKind::kInt, intensityDelta},
                    Field{L"Hue range from", FieldKind::kInt, rangeLow},
                    Field{L"Hue range to", FieldKind::kInt, rangeHigh}};
  return RunForm(L"Hue and saturation", nullptr, fields);
}

int RX_CALL DesaturateUI(HGLOBAL) {
  // With no fields the form is just the prompt and the two buttons, and OK has nothing to check.
  return RunForm(L"Desaturate", L"Turn every pixel of the image grey?", {});
}

int RX_CALL GammaCorrectionUI(HGLOBAL, UINT* red, UINT* green, UINT* blue) {
  if (!red || !green || !blue) return 0;
  // Gamma travels as a whole number of hundredths, so 2.2 is shown and typed as 220; a decimal
  // point is refused.
  std::array fields{Field{L"Red gamma (x 100)", FieldKind::kUnsigned, red},
                    Field{L"Green gamma (x 100)", FieldKind::kUnsigned, green},
                    Field{L"Blue gamma (x 100)", FieldKind::kUnsigned, blue}};
  return RunForm(L"Gamma correction", nullptr, fields);
}

int RX_CALL ReplaceColorUI(HGLOBAL, int* hueStep, int* saturationDelta, int* intensityDelta,
                           RastelloColor* color, RastelloTolerance* tolerance) {
  if (!hueStep || !saturationDelta || !intensityDelta || !color || !tolerance) return 0;
  // Each colour component is a field of its own, limited to 0 to 255. Nothing is stored until all
  // nine rows parse, so colour and tolerance cannot end up half updated.
  std::array fields{Field{L"Hue shift", FieldKind::kInt, hueStep},
                    Field{L"Saturation change", FieldKind::kInt, saturationDelta},
                    Field{L"Intensity change", FieldKind::kInt, intensityDelta},
                    Field{L"Colour red", FieldKind::kByte, &color->red},
                    Field{L"Colour green", FieldKind::kByte, &color->green},
                    Field{L"Colour blue", FieldKind::kByte, &color->blue},
                    Field{L"Tolerance red", FieldKind::kByte, &tolerance->red},
                    Field{L"Tolerance green", FieldKind::kByte, &tolerance->green},
                    Field{L"Tolerance blue", FieldKind::kByte, &tolerance->blue}};
  return RunForm(L"Replace colour", nullptr, fields);
}

}  // extern "C"

// The entries have exactly the signatures the library calls them with.
static_assert(std::is_same_v<decltype(&ColorCMYKLevelsUI), ColorCMYKLevelsUIFn>);
// A parameter changed on one side alone stops the build here, rather than letting the caller and
// the entry disagree about the arguments at run time.
static_assert(std::is_same_v<decltype(&CONTRASTUI), CONTRASTUIFn>);
static_assert(std::is_same_v<decltype(&ColorConvUIW), ColorConvUIWFn>);
static_assert(std::is_same_v<decltype(&ColorHueSaturationUI), ColorHueSaturationUIFn>);
static_assert(std::is_same_v<decltype(&DesaturateUI), DesaturateUIFn>);
static_assert(std::is_same_v<decltype(&GammaCorrectionUI), GammaCorrectionUIFn>);
static_assert(std::is_same_v<decltype(&ReplaceColorUI), ReplaceColorUIFn>);
