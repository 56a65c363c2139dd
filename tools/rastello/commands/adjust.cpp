// The colour adjustments: brightness-contrast, hue-saturation, cmyk-levels, gamma,
// desaturate and replace-color.
#include <cmath>

#include "commands/common.h"
#include "commands/progress_bar.h"
#include "commands/registry.h"
#include "image_io/promote.h"

namespace rastello {

namespace {

// Carries one run from OpenInOut to the end: the input block it owns and the output path. Block
// cannot be copied, so an InOut can only be moved or passed by reference.
struct InOut {
  Block source;
  std::string out;
  uint16_t bits = 0;  // of the loaded input
};

// Runs an adjustment that reports through GetLastColorConvertError.
int Finish(std::string_view command, HGLOBAL resultHandle, const ProgressSession& progress,
           InOut& io, const Context& context) {
  // Takes ownership before anything can throw, so the result is freed even when the next line
  // leaves by exception.
  Block result(resultHandle);
  // Comes before the null test, so that a cancelled run is not reported as a failed operation.
  progress.ThrowIfCancelled();
  if (!result) {
    DWORD status = GetLastColorConvertError();
    // No result and no status either: the depth is the one likely reason that can be tested here.
    // With an 8-bit block, gamma would end in "gamma: the image must be 24 bits per pixel, not 8",
    // without a status number because the status is 0.
    if (status == 0)
      FailWithColorStatus(command, 0,
                          io.bits != 24 ? "the image must be 24 bits per pixel, not " +
                                              std::to_string(io.bits)
                                        : std::string("the operation gave no result"));
    // Does not return, so the lines below run only when there is a result.
    FailWithColorStatus(command, status);
  }
  io.source.Reset();  // the input's memory is not needed while the result is written
  // The result moves into SaveResult's own parameter and is freed there, whether the write
  // succeeds or throws.
  SaveResult(io.out, std::move(result), context);
  return 0;
}

// The input, widened to the depth the adjustment reads.
InOut OpenInOut(const Options& options, const Context& context, Need need = Need::k24) {
  // Must come first: it is what guarantees that positional()[0] and [1] exist below.
  options.ExpectPositional(2, 2, "IN OUT");
  // Done before the input is read, so an unusable output name costs no loading or computing.
  CheckInOut(options.positional()[0], options.positional()[1], context);
  const std::string& in = options.positional()[0];
  Dib picture = PromoteFor(ReadImageFile(in), need, in);
  // The depth is taken from the picture after PromoteFor, so Finish tests the depth the library
  // was really given.
  InOut io{Block(ToBlock(picture)), options.positional()[1], picture.bitCount()};
  return io;
}

// Differs from the other adjustments in two ways: it runs without a ProgressSession, and it
// explains a failure itself instead of going through Finish, because its export does not set the
// colour status.
int RunBrightnessContrast(const std::vector<std::string>& args, const Context& context) {
  Options options(args, {"brightness", "contrast"}, {});
  // Integer limits the value to -100..100, so the narrowing to short loses nothing.
  auto brightness = static_cast<short>(options.Integer("brightness", 0, -100, 100));
  auto contrast = static_cast<short>(options.Integer("contrast", 0, -100, 100));
  // In each command this return stands after the last option is read and before OpenInOut. An
  // option read below it would escape the batch's single check and fail once for every file
  // instead.
  if (OnlyCheckingOptions(context)) return 0;
  // Asks for a palette or 24-bit image where the others take the default k24, since the lookup
  // table can be applied to palette entries as well as to pixels.
  InOut io = OpenInOut(options, context, Need::kPaletteOr24);
  Block result(ColorBrightnessContrast(io.source.get(), brightness, contrast, 0));
  if (!result) {
    // This export reports through the filter status word, which no export reads
    // back: tell the likely reasons apart from the input itself.
    Dib dib = FromBlock(io.source.get());
    // The explicit text replaces the stock sentence for status 13, but the number is still added:
    // a 16-bit block gives "brightness-contrast: the image must be 4, 8 or 24 bits per pixel
    // (status 13)".
    if (dib.bitCount() == 1 || (dib.bitCount() != 4 && dib.bitCount() != 8 && dib.bitCount() != 24))
      FailWithFilterStatus("brightness-contrast", 13,
                           "the image must be 4, 8 or 24 bits per pixel");
    // No text of its own here, so the message uses the stock sentence for filter status 18.
    if (dib.compression() != 0) FailWithFilterStatus("brightness-contrast", 18);
    // Depth and compression were both acceptable, so there is no status to name. An OperationError
    // still gives exit code 3.
    throw OperationError("brightness-contrast: the operation failed");
  }
  io.source.Reset();  // not needed while the result is written
  SaveResult(io.out, std::move(result), context);
  return 0;
}

int RunHueSaturation(const std::vector<std::string>& args, const Context& context) {
  Options options(args, {"hue", "saturation", "intensity", "range"}, {});
  auto range = options.IntegerList("range", 0, 360);
  if (!range.empty() && range.size() != 2) throw UsageError("--range takes LOW,HIGH in degrees");
  // Equal ends are refused because the call below passes 0,0 to mean every hue; a typed 0,0 would
  // otherwise silently select the whole circle. A pair such as 350,10 is accepted and wraps
  // through red.
  if (!range.empty() && range[0] == range[1])
    throw UsageError("--range LOW,HIGH needs two different hues (LOW > HIGH wraps through red)");
  const int hue = static_cast<int>(options.Integer("hue", 0, -180, 180));
  const int saturation = static_cast<int>(options.Integer("saturation", 0, -255, 255));
  const int intensity = static_cast<int>(options.Integer("intensity", 0, -255, 255));
  if (OnlyCheckingOptions(context)) return 0;
  InOut io = OpenInOut(options, context);
  // Created only after the input is loaded, and kept alive until Finish has asked it about a
  // cancel.
  ProgressSession progress(context, "hue-saturation");
  // Without --range both ends are 0, the pair that stands for every hue. The casts to UINT cannot
  // meet a negative number, as IntegerList limits each end to 0..360.
  HGLOBAL r = ColorHueSaturation(
      io.source.get(), hue, saturation, intensity,
      range.empty() ? 0u : static_cast<UINT>(range[0]), range.empty() ? 0u : static_cast<UINT>(range[1]),
      progress.uiMode(), progress.owner());
  return Finish("hue-saturation", r, progress, io, context);
}

// The four values go to the library as signed percentages in the order cyan, magenta, yellow,
// black; 0 leaves an ink as it is.
int RunCmykLevels(const std::vector<std::string>& args, const Context& context) {
  Options options(args, {"cyan", "magenta", "yellow", "black"}, {});
  const int cyan = static_cast<int>(options.Integer("cyan", 0, -100, 100));
  const int magenta = static_cast<int>(options.Integer("magenta", 0, -100, 100));
  const int yellow = static_cast<int>(options.Integer("yellow", 0, -100, 100));
  const int black = static_cast<int>(options.Integer("black", 0, -100, 100));
  if (OnlyCheckingOptions(context)) return 0;
  InOut io = OpenInOut(options, context);
  ProgressSession progress(context, "cmyk-levels");
  HGLOBAL r = ColorCMYKLevels(io.source.get(), cyan, magenta, yellow, black, progress.uiMode(),
                              progress.owner());
  return Finish("cmyk-levels", r, progress, io, context);
}

// The library takes gamma in hundredths, so 0.1..5.0 becomes 10..500. Rounding matters: 1.15 * 100
// is slightly below 115 in binary floating point, and a plain cast would give 114.
UINT GammaTimes100(const Options& options, const std::string& name, double fallback) {
  return static_cast<UINT>(std::lround(options.Number(name, fallback, 0.1, 5.0) * 100));
}

int RunGamma(const std::vector<std::string>& args, const Context& context) {
  Options options(args, {"gamma", "red", "green", "blue"}, {});
  // Serves as the fallback of each channel, so a channel option overrides it: --gamma 2 --red 1
  // gives red 100, green 200 and blue 200.
  double all = options.Number("gamma", 1.0, 0.1, 5.0);
  const UINT red = GammaTimes100(options, "red", all);
  const UINT green = GammaTimes100(options, "green", all);
  const UINT blue = GammaTimes100(options, "blue", all);
  if (OnlyCheckingOptions(context)) return 0;
  InOut io = OpenInOut(options, context);
  ProgressSession progress(context, "gamma");
  HGLOBAL r = GammaCorrection(io.source.get(), red, green, blue, progress.uiMode(), progress.owner());
  return Finish("gamma", r, progress, io, context);
}

int RunDesaturate(const std::vector<std::string>& args, const Context& context) {
  // With both sets empty, Options rejects every option, which leaves only IN and OUT.
  Options options(args, {}, {});
  if (OnlyCheckingOptions(context)) return 0;
  InOut io = OpenInOut(options, context);
  ProgressSession progress(context, "desaturate");
  return Finish("desaturate", Desaturate(io.source.get(), progress.uiMode(), progress.owner()),
                progress, io, context);
}

int RunReplaceColor(const std::vector<std::string>& args, const Context& context) {
  Options options(args, {"color", "tolerance", "hue", "saturation", "intensity"}, {});
  auto color = options.IntegerList("color", 0, 255);
  auto tolerance = options.IntegerList("tolerance", 0, 255);
  // A missing --color gives an empty list, so this one test catches both a missing option and a
  // wrong number of values.
  if (color.size() != 3) throw UsageError("--color R,G,B is required (each 0..255)");
  // Without --tolerance only pixels of exactly the given colour match.
  if (tolerance.empty()) tolerance = {0, 0, 0};
  if (tolerance.size() != 3) throw UsageError("--tolerance takes R,G,B (each 0..255)");
  // Filled in the order blue, green, red, the reverse of the command line: --color 255,128,0
  // becomes {0, 128, 255}. The lists are limited to 0..255, so the BYTE casts lose nothing.
  RastelloColor c{static_cast<BYTE>(color[2]), static_cast<BYTE>(color[1]), static_cast<BYTE>(color[0])};
  // Keeps the command line's order of red, green, blue, unlike the colour above; copying one
  // initialiser's order to the other would swap red and blue.
  RastelloTolerance t{static_cast<BYTE>(tolerance[0]), static_cast<BYTE>(tolerance[1]),
                      static_cast<BYTE>(tolerance[2])};
  const int hue = static_cast<int>(options.Integer("hue", 0, -180, 180));
  const int saturation = static_cast<int>(options.Integer("saturation", 0, -255, 255));
  const int intensity = static_cast<int>(options.Integer("intensity", 0, -255, 255));
  if (OnlyCheckingOptions(context)) return 0;
  InOut io = OpenInOut(options, context);
  ProgressSession progress(context, "replace-color");
  HGLOBAL r = ReplaceColor(io.source.get(), c, t, hue, saturation, intensity, progress.uiMode(),
                           progress.owner());
  return Finish("replace-color", r, progress, io, context);
}

}  // namespace

// The closing true lets the batch form run the command, which is why the runners here declare no
// switches. The ranges in the help text are written by hand and must be changed together with the
// Integer and Number calls.
const Command kBrightnessContrastCommand = {
    "brightness-contrast", "brightness-contrast IN OUT [--brightness N] [--contrast N]",
    "Changes brightness and contrast through one lookup table on every colour byte\n"
    "(24-bit pixels, or the palette of 4- and 8-bit images).\n"
    "  --brightness N  -100..100 (default 0)\n"
    "  --contrast N    -100..100 (default 0; -100 makes everything mid-grey)\n",
    RunBrightnessContrast, true};

const Command kHueSaturationCommand = {
    "hue-saturation", "hue-saturation IN OUT [--hue DEG] [--saturation N] [--intensity N] [--range LOW,HIGH]",
    "Rotates the hue and moves saturation and intensity (in the HSI model) of the\n"
    "pixels whose hue lies in a range. 24-bit images.\n"
    "  --hue DEG          -180..180 degrees (default 0)\n"
    "  --saturation N     -255..255 (default 0)\n"
    "  --intensity N      -255..255 (default 0)\n"
    "  --range LOW,HIGH   hue range in degrees, 0..360, LOW != HIGH; LOW > HIGH wraps\n"
    "                     through red (default: every hue)\n",
    RunHueSaturation, true};

const Command kCmykLevelsCommand = {
    "cmyk-levels", "cmyk-levels IN OUT [--cyan P] [--magenta P] [--yellow P] [--black P]",
    "Scales the cyan, magenta, yellow and black ink of every pixel. 24-bit images.\n"
    "  --cyan, --magenta, --yellow, --black P   -100..100 percent (default 0):\n"
    "                     -100 removes the ink, 100 doubles it\n",
    RunCmykLevels, true};

// By the formula in the help, G 1.00 gives the power log100(100) = 1 and leaves bytes unchanged,
// while G 0.10 gives 0.5, a square root that takes 100 to 10.
const Command kGammaCommand = {
    "gamma", "gamma IN OUT [--gamma G] [--red G] [--green G] [--blue G]",
    "Raises each channel byte (0..255, not normalised) to the power log100(100 G).\n"
    "This is the library's own curve, not the normalised 255 (v/255)^(1/G) of other\n"
    "image tools, so the same G gives a different result. 24-bit images.\n"
    "  --gamma G   0.10..5.00 for all three channels (default 1.00: no change)\n"
    "  --red G, --green G, --blue G   0.10..5.00 per channel (default: --gamma)\n",
    RunGamma, true};

const Command kDesaturateCommand = {
    "desaturate", "desaturate IN OUT",
    "Removes all saturation (HSI model): every pixel becomes grey. 24-bit images.\n",
    RunDesaturate, true};

// The only adjustment here with a required option; the synopsis shows it by leaving --color
// outside the brackets.
const Command kReplaceColorCommand = {
    "replace-color",
    "replace-color IN OUT --color R,G,B [--tolerance R,G,B] [--hue DEG] [--saturation N] [--intensity N]",
    "Moves hue, saturation and intensity of the pixels close to a colour. 24-bit images.\n"
    "  --color R,G,B       the colour to match, each 0..255\n"
    "  --tolerance R,G,B   how far each channel may differ, each 0..255 (default 0,0,0)\n"
    "  --hue DEG           -180..180 (default 0)\n"
    "  --saturation N      -255..255 (default 0)\n"
    "  --intensity N       -255..255 (default 0)\n",
    RunReplaceColor, true};

}  // namespace rastello
