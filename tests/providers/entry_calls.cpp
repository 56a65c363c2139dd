/*
 * Lets a test drive every parameter dialog entry in one loop and compare the values before and
 * after each call. A table row pairs an entry number with a function that picks that entry's
 * arguments out of one RxProviderValues and passes them through CallParameterDialog. EntryFields
 * prints the same choice of fields as text, so a row's argument list and its case there have to
 * change together. CallerValues and DialogValues supply the two sets to compare, the second built
 * on the first so that the arguments a dialog cannot change stay equal.
 */
#include "entry_calls.h"

#include <sstream>

#include "rastellox/panel_entries.h"

namespace rxtest {
namespace {

// Kept at namespace scope because the value sets hold only a pointer to it, and the copies must
// stay valid after CallerValues returns.
constexpr WCHAR kKernelFile[] = u"kernels/sharpen.krn";

}  // namespace

const std::vector<EntryCall>& EntryCalls() {
  using rx::CallParameterDialog;
  // Built once, on the first call, so the returned reference stays good for the rest of the
  // program. The lambdas capture nothing, which is what lets them convert to the plain function
  // pointer in EntryCall.
  static const std::vector<EntryCall> calls = {
      {RX_ENTRY_CMYK_LEVELS, "ColorCMYKLevelsUI",
       [](rx::ThreadContext& ctx, RxProviderValues& v) {
         return CallParameterDialog<ColorCMYKLevelsUIFn>(ctx, "ColorCMYKLevelsUI", v.dib, &v.cmyk[0],
                                                         &v.cmyk[1], &v.cmyk[2], &v.cmyk[3]);
       }},
      {RX_ENTRY_CONTRAST, "CONTRASTUI",
       [](rx::ThreadContext& ctx, RxProviderValues& v) {
         return CallParameterDialog<CONTRASTUIFn>(ctx, "CONTRASTUI", v.dib, &v.brightness,
                                                  &v.contrast);
       }},
      {RX_ENTRY_CONVOLUTION, "ColorConvUIW",
       [](rx::ThreadContext& ctx, RxProviderValues& v) {
         // Everything up to the kernel file goes by value or as a pointer to constant text; only
         // the kernel and the status can carry something back.
         return CallParameterDialog<ColorConvUIWFn>(ctx, "ColorConvUIW", v.dib, v.createNew,
                                                    v.greyMode, v.filterKind, v.kernelSize,
                                                    v.kernelFile, v.kernel, &v.status);
       }},
      {RX_ENTRY_HUE_SATURATION, "ColorHueSaturationUI",
       [](rx::ThreadContext& ctx, RxProviderValues& v) {
         int* h = v.hueSaturation;
         return CallParameterDialog<ColorHueSaturationUIFn>(ctx, "ColorHueSaturationUI", v.dib,
                                                            &h[0], &h[1], &h[2], &h[3], &h[4]);
       }},
      {RX_ENTRY_DESATURATE, "DesaturateUI",
       [](rx::ThreadContext& ctx, RxProviderValues& v) {
         // Only the handle is passed, so the dialog's answer is all that comes back.
         return CallParameterDialog<DesaturateUIFn>(ctx, "DesaturateUI", v.dib);
       }},
      {RX_ENTRY_GAMMA, "GammaCorrectionUI",
       [](rx::ThreadContext& ctx, RxProviderValues& v) {
         return CallParameterDialog<GammaCorrectionUIFn>(ctx, "GammaCorrectionUI", v.dib,
                                                         &v.gamma[0], &v.gamma[1], &v.gamma[2]);
       }},
      {RX_ENTRY_REPLACE_COLOR, "ReplaceColorUI",
       [](rx::ThreadContext& ctx, RxProviderValues& v) {
         return CallParameterDialog<ReplaceColorUIFn>(ctx, "ReplaceColorUI", v.dib, &v.replace[0],
                                                      &v.replace[1], &v.replace[2], &v.color,
                                                      &v.tolerance);
       }},
  };
  return calls;
}

// Prints only what the given entry takes, so differences in other fields cannot fail its
// comparison. For the contrast entry the text ends in "-12 34" with the caller's values and in "99
// -99" with the dialog's.
std::string EntryFields(int entry, const RxProviderValues& v) {
  std::ostringstream out;
  out << "dib " << v.dib;
  switch (entry) {
    case RX_ENTRY_CMYK_LEVELS:
      for (double level : v.cmyk) out << ' ' << level;
      break;
    case RX_ENTRY_CONTRAST:
      out << ' ' << v.brightness << ' ' << v.contrast;
      break;
    case RX_ENTRY_CONVOLUTION:
      // The cast prints the file name's address, so two sets match only if they hold the same
      // pointer, not merely equal text.
      out << " new " << v.createNew << " grey " << v.greyMode << " kind " << v.filterKind
          << " size " << v.kernelSize << " file " << static_cast<const void*>(v.kernelFile)
          << " status " << v.status << " kernel";
      // A kernel of size n has n * n coefficients and then a divisor, so size 3 prints 10 values.
      // RX_KERNEL_VALUES caps the loop for larger sizes.
      for (int i = 0; i < v.kernelSize * v.kernelSize + 1 && i < RX_KERNEL_VALUES; ++i) {
        out << ' ' << v.kernel[i];
      }
      break;
    case RX_ENTRY_HUE_SATURATION:
      for (int value : v.hueSaturation) out << ' ' << value;
      break;
    case RX_ENTRY_DESATURATE:
      break;
    case RX_ENTRY_GAMMA:
      for (UINT value : v.gamma) out << ' ' << value;
      break;
    case RX_ENTRY_REPLACE_COLOR:
      for (int value : v.replace) out << ' ' << value;
      // The casts make the components print as numbers; a byte-sized one would otherwise come out
      // as a character.
      out << " colour " << int(v.color.red) << ',' << int(v.color.green) << ',' << int(v.color.blue)
          << " tolerance " << int(v.tolerance.red) << ',' << int(v.tolerance.green) << ','
          << int(v.tolerance.blue);
      break;
  }
  return out.str();
}

// The braces zero whatever is not set below, such as the kernel values after the divisor.
RxProviderValues CallerValues() {
  RxProviderValues v{};
  v.dib = reinterpret_cast<HGLOBAL>(uintptr_t{0x5150});
  v.cmyk[0] = 0.25;
  v.cmyk[1] = 0.5;
  v.cmyk[2] = 0.75;
  v.cmyk[3] = 1.0;
  v.brightness = -12;
  v.contrast = 34;
  v.createNew = 1;
  v.greyMode = 2;
  v.filterKind = 1;
  v.kernelSize = 3;
  v.kernelFile = kKernelFile;
  // Gives -4 to 4, a different value at each position, so a shifted or reordered kernel shows.
  for (int i = 0; i < 9; ++i) v.kernel[i] = static_cast<short>(i - 4);
  v.kernel[9] = 1;  // the divisor
  v.status = 0;
  const int hue[5] = {30, -20, 10, 0, 359};
  std::copy(std::begin(hue), std::end(hue), v.hueSaturation);
  v.gamma[0] = 100;
  v.gamma[1] = 120;
  v.gamma[2] = 140;
  v.replace[0] = 45;
  v.replace[1] = -5;
  v.replace[2] = 7;
  v.color = {10, 20, 30};
  v.tolerance = {1, 2, 3};
  return v;
}

// Each field an entry takes by pointer differs here from CallerValues, down to the single array
// elements, so a value that was not written back cannot pass unnoticed. Keep it so when changing
// either set.
RxProviderValues DialogValues() {
  RxProviderValues v = CallerValues();  // the handle and the by-value arguments
  v.cmyk[0] = 1.5;
  v.cmyk[1] = 0.125;
  v.cmyk[2] = 2.0;
  v.cmyk[3] = 0.0;
  v.brightness = 99;
  v.contrast = -99;
  for (int i = 0; i < 9; ++i) v.kernel[i] = static_cast<short>(10 * i);
  v.kernel[9] = 7;
  v.status = 13;
  const int hue[5] = {-180, 50, -60, 90, 270};
  std::copy(std::begin(hue), std::end(hue), v.hueSaturation);
  v.gamma[0] = 250;
  v.gamma[1] = 10;
  v.gamma[2] = 300;
  v.replace[0] = -90;
  v.replace[1] = 25;
  v.replace[2] = -33;
  v.color = {200, 100, 50};
  v.tolerance = {9, 8, 7};
  return v;
}

}  // namespace rxtest
