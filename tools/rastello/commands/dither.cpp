// `dither`: error diffusion, window and ordered dithering to 1, 4 or 8 bits.
#include <cstdio>
#include <cstring>
#include <string>

#include "commands/common.h"
#include "commands/registry.h"
#include "image_io/promote.h"

namespace rastello {

namespace {

// One row of the method table. An error-diffusion or window method sets just one of the two
// function pointers; "ordered" sets neither, because RunDitherMethod calls its export directly.
struct Method {
  const char* name;
  HGLOBAL(RX_CALL* plain)(HGLOBAL, int);
  HGLOBAL(RX_CALL* withFlag)(HGLOBAL, int, int);
  bool eightBits;
};

// The order matters at the top: RunDither falls back to index 0 when --method is absent, so the
// first row is the default method.
const Method kMethods[] = {
    {"fs", DitherFS4, nullptr, true},         {"fs-ex", nullptr, DitherFS4Ex, true},
    {"jjn", DitherJJN, nullptr, true},        {"jjn-ex", nullptr, DitherJJNEx, true},
    {"stucki", DitherStucki, nullptr, true},  {"burkes", DitherBurkes, nullptr, true},
    {"sierra", DitherSierra, nullptr, true},  {"sa", DitherSA, nullptr, true},
    {"sharp", DitherSharp, nullptr, false},   {"smooth", DitherSmooth, nullptr, false},
    {"ordered", nullptr, nullptr, false},
};

}  // namespace

// Shared with the contact sheet.
HGLOBAL RunDitherMethod(const std::string& method, HGLOBAL source, int bits, int matrix);
std::vector<std::string> DitherMethodNames();

// Keeps the table's order, so the index that Choice returns in RunDither can be used on this list.
std::vector<std::string> DitherMethodNames() {
  std::vector<std::string> names;
  for (const auto& m : kMethods) names.push_back(m.name);
  return names;
}

// Finds the row by name and calls its export. The matrix counts only for "ordered" and the bits
// only for the others. The caller takes over the returned handle, which is null on failure.
HGLOBAL RunDitherMethod(const std::string& method, HGLOBAL source, int bits, int matrix) {
  for (const auto& m : kMethods) {
    if (method != m.name) continue;
    // Has to come before the pointer calls, since both pointers in this row are null.
    if (method == "ordered") return DitherOrdered(source, matrix);
    if (m.withFlag) return m.withFlag(source, bits, 1);
    return m.plain(source, bits);
  }
  throw UsageError("unknown dither method " + method);
}

// An 8-bit image with a grey ramp palette (index = brightness), which is what
// ordered dithering reads; 8-bit images pass through unchanged.
Dib GreyscaleFor(const Dib& dib) {
  if (dib.bitCount() == 8) return dib;
  if (dib.bitCount() != 24 && dib.bitCount() != 32)
    throw UsageError("ordered dithering needs an 8-, 24- or 32-bit image");
  Dib grey = MakeDib(dib.width(), dib.height(), 8, 256);
  // The palette starts after the 40-byte header with four bytes per entry, of which the three
  // colour bytes are set. Entry 128 lies at 40 + 4 * 128 = 552, and bytes 552 to 554 become 128.
  for (uint32_t i = 0; i < 256; ++i) std::memset(grey.bytes.data() + 40 + 4 * i, int(i), 3);
  // Three or four bytes per pixel; the fourth byte of a 32-bit pixel is skipped.
  size_t step = dib.bitCount() / 8;
  for (int32_t y = 0; y < dib.height(); ++y) {
    const uint8_t* in = dib.row(y);
    uint8_t* out = grey.row(y);
    for (int32_t x = 0; x < dib.width(); ++x) {
      const uint8_t* p = in + size_t(x) * step;
      // Pixels are stored blue, green, red. The weights add up to 100, so white stays 255 and the
      // result fits a byte. Blue 50, green 100, red 200 gives (550 + 5900 + 6000) / 100 = 124,
      // rounded down.
      out[x] = static_cast<uint8_t>((11u * p[0] + 59u * p[1] + 30u * p[2]) / 100u);
    }
  }
  return grey;
}

namespace {

// Rejects impossible combinations of method and depth first, then brings the input to a depth the
// method can read, dithers it and saves the result.
int RunDither(const std::vector<std::string>& args, const Context& context) {
  Options options(args, {"method", "bits", "matrix"}, {});
  options.ExpectPositional(2, 2, "IN OUT");
  CheckInOut(options.positional()[0], options.positional()[1], context);
  auto names = DitherMethodNames();
  std::string method = names[options.Choice("method", names, 0)];
  int bits = static_cast<int>(options.Integer("bits", 1, 1, 8));
  // The range check above still lets 2, 3, 5, 6 and 7 through.
  if (bits != 1 && bits != 4 && bits != 8) throw UsageError("--bits must be 1, 4 or 8");
  int matrix = static_cast<int>(options.Integer("matrix", 4, 0, 6));
  if (method == "ordered" && bits != 1) throw UsageError("ordered dithering makes 1-bit images only");
  if ((method == "sharp" || method == "smooth") && bits == 8)
    throw UsageError("--method " + method + " makes 1- or 4-bit images only");
  if (OnlyCheckingOptions(context)) return 0;
  const std::string& in = options.positional()[0];
  Dib input = ReadImageFile(in);
  // Diffusion and window methods get the depth that DitherNeed picks for the target bits. Ordered
  // dithering takes its own path below, because it reads 8-bit grey levels.
  if (method != "ordered") input = PromoteFor(std::move(input), DitherNeed(bits), in);
  if (method == "ordered" && input.bitCount() != 8) {
    // Promotion to 24 bits comes first because GreyscaleFor refuses depths other than 8, 24 and
    // 32.
    input = GreyscaleFor(PromoteFor(std::move(input), Need::k24, in));
    if (!context.quiet) std::printf("ordered dithering reads grey levels: using a grey copy\n");
  }
  // Remembered for the failure message, as input is emptied before the dither runs.
  const uint16_t inputBits = input.bitCount();
  Block source(ToBlock(input));
  input = Dib{};  // the block holds the picture now
  Block result(RunDitherMethod(method, source.get(), bits, matrix));
  if (!result) {
    if (method == "ordered")
      throw OperationError("dither: ordered dithering needs an 8-bit image (grey palette)");
    // The dither exports report through the filter status word, which no export
    // reads back; name the likely cause from the input.
    if (inputBits <= bits || (inputBits != 4 && inputBits != 8 && inputBits != 24))
      FailWithFilterStatus("dither", 20,
                           "the source depth (" + std::to_string(inputBits) +
                               " bits) cannot be dithered to " + std::to_string(bits) + " bits");
    // Reached when the depths look acceptable, so no likelier cause can be named.
    FailWithFilterStatus("dither", 1, "the operation failed");
  }
  source.Reset();  // not needed while the result is written
  SaveResult(options.positional()[1], std::move(result), context);
  return 0;
}

}  // namespace

const Command kDitherCommand = {
    "dither", "dither IN OUT [--method M] [--bits 1|4|8] [--matrix 0..6]",
    "Reduces a 4-, 8- or 24-bit image to 1, 4 or 8 bits per pixel.\n"
    "  --method M   error diffusion: each pixel's error is spread over neighbours\n"
    "               that are not yet done:\n"
    "                 fs      Floyd-Steinberg (default): 4 neighbours, this row and the next\n"
    "                 jjn     Jarvis-Judice-Ninke: 12 neighbours, this row and the next two\n"
    "                 fs-ex, jjn-ex  \"extended\": the same kernels with every share of the\n"
    "                         error added up; plain fs and jjn let each share into\n"
    "                         their lowest row replace what is there, so error is lost\n"
    "                         (at 8 bits, -ex and plain give the same result)\n"
    "                 stucki  Stucki: 12 neighbours, this row and the next two\n"
    "                 burkes  Burkes: 7 neighbours, this row and the next\n"
    "                 sierra  Sierra's two-row filter\n"
    "                 sa      Stevenson-Arce: 12 neighbours in a hexagonal pattern, this\n"
    "                         row and the next three\n"
    "               window dithering (intensity moved within windows over pairs of rows):\n"
    "                 sharp, smooth  its two variants\n"
    "               threshold dithering:\n"
    "                 ordered the grey level against a threshold matrix (--matrix)\n"
    "  --bits N     1 (black and white, default), 4 (8 colours) or 8 (3-3-2 palette);\n"
    "               sharp and smooth make 1 or 4; ordered makes 1, from 8-bit images\n"
    "  --matrix T   threshold matrix for ordered, 0..6 (default 4, the 8x8 Bayer)\n",
    RunDither, true};

}  // namespace rastello
