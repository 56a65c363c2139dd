// Every per-pixel conversion on arbitrary bytes: no undefined behaviour.
#include "fuzz_support.h"

// Feeds each four-byte window of the input to every conversion between the nine colour spaces.
// Results are not compared with expected values, so a finding comes from a crash or a sanitizer
// report.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using P3 = BYTE*(RX_CALL*)(BYTE*, const BYTE*);
  using P4 = DWORD(RX_CALL*)(const BYTE*);
  static const P3 three[] = {
      CMYKtoCMY, CMYKtoHSI, CMYKtoHSV, CMYKtoLAB, CMYKtoRGB, CMYKtoXYZ, CMYKtoYIQ, CMYKtoYUV,
      CMYtoHSI,  CMYtoHSV,  CMYtoLAB,  CMYtoRGB,  CMYtoXYZ,  CMYtoYIQ,  CMYtoYUV,  HSItoCMY,
      HSItoHSV,  HSItoLAB,  HSItoRGB,  HSItoXYZ,  HSItoYIQ,  HSItoYUV,  HSVtoCMY,  HSVtoHSI,
      HSVtoLAB,  HSVtoRGB,  HSVtoXYZ,  HSVtoYIQ,  HSVtoYUV,  LABtoCMY,  LABtoHSI,  LABtoHSV,
      LABtoRGB,  LABtoXYZ,  LABtoYIQ,  LABtoYUV,  RGBtoCMY,  RGBtoHSI,  RGBtoHSV,  RGBtoLAB,
      RGBtoXYZ,  RGBtoYIQ,  RGBtoYUV,  XYZtoCMY,  XYZtoHSI,  XYZtoHSV,  XYZtoLAB,  XYZtoRGB,
      XYZtoYIQ,  XYZtoYUV,  YIQtoCMY,  YIQtoHSI,  YIQtoHSV,  YIQtoLAB,  YIQtoRGB,  YIQtoXYZ,
      YIQtoYUV,  YUVtoCMY,  YUVtoHSI,  YUVtoHSV,  YUVtoLAB,  YUVtoRGB,  YUVtoXYZ,  YUVtoYIQ};
  static const P4 four[] = {CMYtoCMYK, HSItoCMYK, HSVtoCMYK, LABtoCMYK,
                            RGBtoCMYK, XYZtoCMYK, YIQtoCMYK, YUVtoCMYK};
  // Windows do not overlap, and a tail of one to three bytes is skipped because CMYK sources need
  // four: 10 bytes give offsets 0 and 4.
  for (size_t at = 0; at + 4 <= size; at += 4) {
    BYTE out[3];
    for (P3 f : three) f(out, data + at);
    DWORD sink = 0;
    // Folding the packed results into sink gives each return value a use.
    for (P4 f : four) sink ^= f(data + at);
    (void)sink;
  }
  return 0;
}
