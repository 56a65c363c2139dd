/*
 * Rastellox: colour and image-processing routines for packed device-independent
 * bitmaps held in movable global memory blocks.
 *
 * Every image crosses this interface as an HGLOBAL holding a packed DIB (a
 * 40-byte BITMAPINFOHEADER, the colour table, bottom-up rows padded to 4 bytes).
 * The caller owns every handle it passes in and every handle it receives, and
 * frees them with GlobalFree. Failures return a null handle (or 0 / -1) and leave
 * a status code in one of the calling thread's status words; see
 * GetLastColorConvertError and the per-family notes below.
 *
 * On Windows the types come from <windows.h>; elsewhere from
 * <rastellox/platform.h>, which provides the same names and constants.
 */
#ifndef RASTELLOX_RASTELLOX_H
#define RASTELLOX_RASTELLOX_H

#ifdef _WIN32
#include <windows.h>
#else
#include "rastellox/platform.h"
#endif

#if defined(_WIN32)
#define RX_CALL WINAPI
#if defined(RASTELLOX_BUILDING)
#define RX_API
#else
#define RX_API __declspec(dllimport)
#endif
#else
#define RX_CALL
#define RX_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* A colour passed by value to ReplaceColor: blue, green, red (the RGBTRIPLE order). */
typedef struct RastelloColor {
  BYTE blue;
  BYTE green;
  BYTE red;
} RastelloColor;

/* Per-channel tolerance passed by value to ReplaceColor: red, green, blue. */
typedef struct RastelloTolerance {
  BYTE red;
  BYTE green;
  BYTE blue;
} RastelloTolerance;

/* ---- Library frame ---------------------------------------------------------- */
RX_API DWORD RX_CALL GetLastColorConvertError(void);
RX_API void RX_CALL GetRastelloVersion(char* buffer, int size);

/* ---- Per-pixel conversions ------------------------------------------------------
 * (out, in) forms: `in` is 3 bytes (4 for a CMYK source) in the model's component
 * order, `out` receives 3 bytes; the function returns `out`.
 * The *toCMYK forms return C | M << 8 | Y << 16 | K << 24.                      */
#define RX_PIXEL3(name) RX_API BYTE* RX_CALL name(BYTE* out, const BYTE* in);
#define RX_PIXEL4(name) RX_API DWORD RX_CALL name(const BYTE* in);
RX_PIXEL3(CMYKtoCMY) RX_PIXEL3(CMYKtoHSI) RX_PIXEL3(CMYKtoHSV) RX_PIXEL3(CMYKtoLAB)
RX_PIXEL3(CMYKtoRGB) RX_PIXEL3(CMYKtoXYZ) RX_PIXEL3(CMYKtoYIQ) RX_PIXEL3(CMYKtoYUV)
RX_PIXEL4(CMYtoCMYK) RX_PIXEL3(CMYtoHSI)  RX_PIXEL3(CMYtoHSV)  RX_PIXEL3(CMYtoLAB)
RX_PIXEL3(CMYtoRGB)  RX_PIXEL3(CMYtoXYZ)  RX_PIXEL3(CMYtoYIQ)  RX_PIXEL3(CMYtoYUV)
RX_PIXEL3(HSItoCMY)  RX_PIXEL4(HSItoCMYK) RX_PIXEL3(HSItoHSV)  RX_PIXEL3(HSItoLAB)
RX_PIXEL3(HSItoRGB)  RX_PIXEL3(HSItoXYZ)  RX_PIXEL3(HSItoYIQ)  RX_PIXEL3(HSItoYUV)
RX_PIXEL3(HSVtoCMY)  RX_PIXEL4(HSVtoCMYK) RX_PIXEL3(HSVtoHSI)  RX_PIXEL3(HSVtoLAB)
RX_PIXEL3(HSVtoRGB)  RX_PIXEL3(HSVtoXYZ)  RX_PIXEL3(HSVtoYIQ)  RX_PIXEL3(HSVtoYUV)
RX_PIXEL3(LABtoCMY)  RX_PIXEL4(LABtoCMYK) RX_PIXEL3(LABtoHSI)  RX_PIXEL3(LABtoHSV)
RX_PIXEL3(LABtoRGB)  RX_PIXEL3(LABtoXYZ)  RX_PIXEL3(LABtoYIQ)  RX_PIXEL3(LABtoYUV)
RX_PIXEL3(RGBtoCMY)  RX_PIXEL4(RGBtoCMYK) RX_PIXEL3(RGBtoHSI)  RX_PIXEL3(RGBtoHSV)
RX_PIXEL3(RGBtoLAB)  RX_PIXEL3(RGBtoXYZ)  RX_PIXEL3(RGBtoYIQ)  RX_PIXEL3(RGBtoYUV)
RX_PIXEL3(XYZtoCMY)  RX_PIXEL4(XYZtoCMYK) RX_PIXEL3(XYZtoHSI)  RX_PIXEL3(XYZtoHSV)
RX_PIXEL3(XYZtoLAB)  RX_PIXEL3(XYZtoRGB)  RX_PIXEL3(XYZtoYIQ)  RX_PIXEL3(XYZtoYUV)
RX_PIXEL3(YIQtoCMY)  RX_PIXEL4(YIQtoCMYK) RX_PIXEL3(YIQtoHSI)  RX_PIXEL3(YIQtoHSV)
RX_PIXEL3(YIQtoLAB)  RX_PIXEL3(YIQtoRGB)  RX_PIXEL3(YIQtoXYZ)  RX_PIXEL3(YIQtoYUV)
RX_PIXEL3(YUVtoCMY)  RX_PIXEL4(YUVtoCMYK) RX_PIXEL3(YUVtoHSI)  RX_PIXEL3(YUVtoHSV)
RX_PIXEL3(YUVtoLAB)  RX_PIXEL3(YUVtoRGB)  RX_PIXEL3(YUVtoXYZ)  RX_PIXEL3(YUVtoYIQ)
#undef RX_PIXEL3
#undef RX_PIXEL4

/* ---- Image colour-space conversion (status: GetLastColorConvertError) -----------
 * Colour-space ids: 1 RGB, 2 YUV, 3 CMY, 4 CMYK, 5 YIQ, 6 HSV, 7 HSI, 8 XYZ, 9 LAB,
 * 10 CMYK with black generation and under-colour removal (target only).        */
RX_API HGLOBAL RX_CALL ConvertDIBColorSpace(HGLOBAL hDib, UINT fromId, UINT toId,
                                            UINT showProgress, HWND owner);
RX_API int RX_CALL ConvertColorSpace(const BYTE* source, BYTE* target, int count, UINT fromId,
                                     UINT toId, UINT showProgress, HWND owner);
RX_API int RX_CALL SplitColorChannels(HGLOBAL hDib, HGLOBAL* channels, BYTE spaceId);
RX_API int RX_CALL MergeColorChannels(HGLOBAL channel0, HGLOBAL channel1, HGLOBAL channel2,
                                      HGLOBAL channel3, HGLOBAL target, BYTE spaceId);

/* ---- Colour adjustments ----------------------------------------------------------
 * uiMode: 0 silent, 1 progress dialog, 2 parameter dialog, 3 both.
 * ColorBrightnessContrast reports through the filter status word (no export reads
 * it back); the others through GetLastColorConvertError.                        */
RX_API HGLOBAL RX_CALL ColorBrightnessContrast(HGLOBAL hDib, short brightness, short contrast,
                                               UINT showDialog);
RX_API HGLOBAL RX_CALL ColorHueSaturation(HGLOBAL hDib, int hueShift, int saturationDelta,
                                          int intensityDelta, UINT rangeStart, UINT rangeEnd,
                                          UINT uiMode, HWND owner);
RX_API HGLOBAL RX_CALL ColorCMYKLevels(HGLOBAL hDib, int cyanLevel, int magentaLevel,
                                       int yellowLevel, int blackLevel, UINT uiMode, HWND owner);
RX_API HGLOBAL RX_CALL GammaCorrection(HGLOBAL hDib, UINT gammaRed, UINT gammaGreen,
                                       UINT gammaBlue, UINT uiMode, HWND owner);
RX_API HGLOBAL RX_CALL Desaturate(HGLOBAL hDib, UINT uiMode, HWND owner);
RX_API HGLOBAL RX_CALL ReplaceColor(HGLOBAL hDib, RastelloColor color, RastelloTolerance tolerance,
                                    int hueShift, int saturationDelta, int intensityDelta,
                                    UINT uiMode, HWND owner);

/* ---- Convolution filters (status through the `status` argument) -----------------
 * filterKind: 1 caller kernel, 2 kernel file, 3 average, 4 blur, 5 sharpen,
 * 6 sharpen more. greyMode 1: weighted grey, otherwise plain average.           */
RX_API HGLOBAL RX_CALL ColorConvolutionW(HGLOBAL hDib, UINT createNew, UINT greyMode,
                                         WORD filterKind, WORD kernelSize, const WCHAR* kernelFile,
                                         short* kernel, UINT* status, UINT uiMode, HWND owner);
RX_API HGLOBAL RX_CALL ColorConvolutionA(HGLOBAL hDib, UINT createNew, UINT greyMode,
                                         WORD filterKind, WORD kernelSize, const char* kernelFile,
                                         short* kernel, UINT* status, UINT uiMode, HWND owner);

/* ---- Dithering (status in the filter status word; DitherOrdered records none) --- */
RX_API HGLOBAL RX_CALL DitherFS4(HGLOBAL hDib, int bits);
RX_API HGLOBAL RX_CALL DitherFS4Ex(HGLOBAL hDib, int bits, int flag);
RX_API HGLOBAL RX_CALL DitherJJN(HGLOBAL hDib, int bits);
RX_API HGLOBAL RX_CALL DitherJJNEx(HGLOBAL hDib, int bits, int flag);
RX_API HGLOBAL RX_CALL DitherStucki(HGLOBAL hDib, int bits);
RX_API HGLOBAL RX_CALL DitherBurkes(HGLOBAL hDib, int bits);
RX_API HGLOBAL RX_CALL DitherSierra(HGLOBAL hDib, int bits);
RX_API HGLOBAL RX_CALL DitherSA(HGLOBAL hDib, int bits);
RX_API HGLOBAL RX_CALL DitherSharp(HGLOBAL hDib, int bits);
RX_API HGLOBAL RX_CALL DitherSmooth(HGLOBAL hDib, int bits);
RX_API HGLOBAL RX_CALL DitherOrdered(HGLOBAL hDib, int matrixType);

#ifdef __cplusplus
}
#endif

#endif /* RASTELLOX_RASTELLOX_H */
