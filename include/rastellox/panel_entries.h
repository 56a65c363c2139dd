/*
 * The entries a parameter dialog provider exports for Rastellox ("Panelkitx.dll"
 * on Windows; libPanelkitx.so next to librastellox.so elsewhere). Each takes the
 * source image (held locked by the library) first, may overwrite the values its
 * pointers reach, and returns 0 when the user cancels, non-zero to go on.
 */
#ifndef RASTELLOX_PANEL_ENTRIES_H
#define RASTELLOX_PANEL_ENTRIES_H

#include "rastellox/rastellox.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef int(RX_CALL* ColorCMYKLevelsUIFn)(HGLOBAL hDib, double* cyan, double* magenta,
                                          double* yellow, double* black);
typedef int(RX_CALL* CONTRASTUIFn)(HGLOBAL hDib, short* brightness, short* contrast);
typedef int(RX_CALL* ColorConvUIWFn)(HGLOBAL hDib, UINT createNew, UINT greyMode,
                                     WORD filterKind, WORD kernelSize, const WCHAR* kernelFile,
                                     short* kernel, UINT* status);
typedef int(RX_CALL* ColorHueSaturationUIFn)(HGLOBAL hDib, int* hueStep, int* saturationDelta,
                                             int* intensityDelta, int* rangeLow, int* rangeHigh);
typedef int(RX_CALL* DesaturateUIFn)(HGLOBAL hDib);
typedef int(RX_CALL* GammaCorrectionUIFn)(HGLOBAL hDib, UINT* red, UINT* green, UINT* blue);
typedef int(RX_CALL* ReplaceColorUIFn)(HGLOBAL hDib, int* hueStep, int* saturationDelta,
                                       int* intensityDelta, RastelloColor* color,
                                       RastelloTolerance* tolerance);

#ifdef __cplusplus
}
#endif

#endif /* RASTELLOX_PANEL_ENTRIES_H */
