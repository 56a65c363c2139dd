// `rastello pixel FROM TO B1 B2 B3 [B4]` and `rastello version`.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "commands/common.h"
#include "commands/registry.h"

namespace rastello {

namespace {

// The order has to match the enum below, since ModelIndex returns a position here that is compared
// with the enum values in the table.
constexpr const char* kModels[] = {"RGB", "CMY", "CMYK", "HSI", "HSV", "LAB", "XYZ", "YIQ", "YUV"};
constexpr int kCmyk = 2;

using Pixel3 = BYTE*(RX_CALL*)(BYTE*, const BYTE*);
using Pixel4 = DWORD(RX_CALL*)(const BYTE*);

// A row has exactly one function set: three for targets with three components, four for CMYK
// targets.
struct Conversion {
  int from, to;
  // Writes the converted bytes to its first argument and reads the pixel from its second.
  Pixel3 three;
  // Returns all four components packed into one DWORD.
  Pixel4 four;
};

// Model indices, in kModels order, for the token-pasting table below.
enum { RGB, CMY, CMYK, HSI, HSV, LAB, XYZ, YIQ, YUV };
// P3(RGB, HSV) becomes a row holding ::RGBtoHSV, so the export names must follow this pattern
// exactly.
#define P3(F, T) Conversion{F, T, ::F##to##T, nullptr}
#define P4(F) Conversion{F, CMYK, nullptr, ::F##toCMYK}

// Holds each ordered pair of different models, 9 * 8 = 72 rows. Same-model pairs have no row,
// which is why RunPixel refuses them first.
const Conversion kConversions[] = {
    P3(CMYK, CMY), P3(CMYK, HSI), P3(CMYK, HSV), P3(CMYK, LAB), P3(CMYK, RGB), P3(CMYK, XYZ),
    P3(CMYK, YIQ), P3(CMYK, YUV), P4(CMY),       P3(CMY, HSI),  P3(CMY, HSV),  P3(CMY, LAB),
    P3(CMY, RGB),  P3(CMY, XYZ),  P3(CMY, YIQ),  P3(CMY, YUV),  P3(HSI, CMY),  P4(HSI),
    P3(HSI, HSV),  P3(HSI, LAB),  P3(HSI, RGB),  P3(HSI, XYZ),  P3(HSI, YIQ),  P3(HSI, YUV),
    P3(HSV, CMY),  P4(HSV),       P3(HSV, HSI),  P3(HSV, LAB),  P3(HSV, RGB),  P3(HSV, XYZ),
    P3(HSV, YIQ),  P3(HSV, YUV),  P3(LAB, CMY),  P4(LAB),       P3(LAB, HSI),  P3(LAB, HSV),
    P3(LAB, RGB),  P3(LAB, XYZ),  P3(LAB, YIQ),  P3(LAB, YUV),  P3(RGB, CMY),  P4(RGB),
    P3(RGB, HSI),  P3(RGB, HSV),  P3(RGB, LAB),  P3(RGB, XYZ),  P3(RGB, YIQ),  P3(RGB, YUV),
    P3(XYZ, CMY),  P4(XYZ),       P3(XYZ, HSI),  P3(XYZ, HSV),  P3(XYZ, LAB),  P3(XYZ, RGB),
    P3(XYZ, YIQ),  P3(XYZ, YUV),  P3(YIQ, CMY),  P4(YIQ),       P3(YIQ, HSI),  P3(YIQ, HSV),
    P3(YIQ, LAB),  P3(YIQ, RGB),  P3(YIQ, XYZ),  P3(YIQ, YUV),  P3(YUV, CMY),  P4(YUV),
    P3(YUV, HSI),  P3(YUV, HSV),  P3(YUV, LAB),  P3(YUV, RGB),  P3(YUV, XYZ),  P3(YUV, YIQ),
};
#undef P3
#undef P4

int ModelIndex(const std::string& name) {
  std::string upper = name;
  // The cast to unsigned char is needed because toupper is undefined for negative char values.
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (int i = 0; i < 9; ++i)
    if (upper == kModels[i]) return i;
  throw UsageError("unknown colour model '" + name +
                   "' (one of RGB, CMY, CMYK, HSI, HSV, LAB, XYZ, YIQ, YUV)");
}

// Checks the byte count against FROM, looks up the pair's row and prints the converted components
// in decimal.
int RunPixel(const std::vector<std::string>& args, const Context&) {
  Options options(args, {}, {});
  options.ExpectPositional(5, 6, "FROM TO B1 B2 B3 [B4]");
  const auto& p = options.positional();
  int from = ModelIndex(p[0]), to = ModelIndex(p[1]);
  if (from == to) throw UsageError("FROM and TO must be different models");
  size_t need = from == kCmyk ? 4 : 3;
  // ExpectPositional lets both five and six arguments through; the exact number depends on the
  // source model, so RGB with four bytes fails here.
  if (p.size() - 2 != need)
    throw UsageError(std::string(kModels[from]) + " pixels have " + std::to_string(need) +
                     " bytes");
  BYTE in[4] = {};
  for (size_t i = 0; i < need; ++i)
    in[i] = static_cast<BYTE>(ParseInteger(p[2 + i], "byte " + std::to_string(i + 1), 0, 255));
  for (const auto& c : kConversions) {
    if (c.from != from || c.to != to) continue;
    if (c.four) {
      // The first component is in the lowest byte: 0x04030201 prints as 1 2 3 4.
      const auto v = static_cast<unsigned>(c.four(in));
      std::printf("%u %u %u %u\n", v & 0xFFu, (v >> 8) & 0xFFu, (v >> 16) & 0xFFu, v >> 24);
    } else {
      BYTE out[3];
      c.three(out, in);
      std::printf("%u %u %u\n", out[0], out[1], out[2]);
    }
    return 0;
  }
  throw UsageError("no such conversion");
}

int RunVersion(const std::vector<std::string>& args, const Context&) {
  Options options(args, {}, {});
  options.ExpectPositional(0, 0, "no arguments");
  // The buffer's size goes along with it, and the zero fill keeps the text terminated if nothing
  // is written.
  char text[32] = {};
  GetRastelloVersion(text, sizeof text);
  std::printf("rastello, Rastellox %s\n", text);
  return 0;
}

}  // namespace

const Command kPixelCommand = {
    "pixel", "pixel FROM TO B1 B2 B3 [B4]",
    "Converts one pixel between colour models and prints the result bytes.\n"
    "  FROM, TO   RGB, CMY, CMYK, HSI, HSV, LAB, XYZ, YIQ or YUV (different)\n"
    "  B1..B4     the pixel's bytes in the model's component order, 0..255\n"
    "             (4 bytes C M Y K for a CMYK source; 3 otherwise)\n"
    "Example: rastello pixel RGB HSV 128 64 32   prints 14 191 128\n",
    RunPixel};

const Command kVersionCommand = {"version", "version", "Prints the library's version.\n",
                                 RunVersion};

}  // namespace rastello
