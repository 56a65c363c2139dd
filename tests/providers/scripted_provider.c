/*
 * A parameter dialog provider for tests: each entry records what it was given
 * into the calling thread's script, writes the script's values through its
 * pointers when asked, and returns the script's answer. Built twice: complete,
 * and with RX_PROVIDER_PARTIAL, without "DesaturateUI" and "GammaCorrectionUI",
 * so that an entry lookup can miss for real.
 */
#include <string.h>

#include "provider_script.h"
#include "rastellox/panel_entries.h"

#define RX_PROVIDER_ENTRY __attribute__((visibility("default")))

/* Weak, so that a program without a script can still load the provider. */
extern RxProviderScript* RxTestProviderScript(void) __attribute__((weak));
extern void RxTestProviderLoaded(int delta) __attribute__((weak));

__attribute__((constructor)) static void ProviderLoaded(void) {
  if (RxTestProviderLoaded) RxTestProviderLoaded(1);
}

__attribute__((destructor)) static void ProviderUnloaded(void) {
  if (RxTestProviderLoaded) RxTestProviderLoaded(-1);
}

/* Counts the call and starts its record; null when the program has no script. */
static RxProviderScript* Begin(int entry, HGLOBAL dib) {
  RxProviderScript* s = RxTestProviderScript ? RxTestProviderScript() : NULL;
  if (s == NULL) return NULL;
  s->calls[entry]++;
  memset(&s->received[entry], 0, sizeof s->received[entry]);
  s->received[entry].dib = dib;
  s->receivedNull[entry] = 0;
  return s;
}

static int Writes(const RxProviderScript* s, int entry) {
  return s != NULL && s->writeValues[entry] != 0;
}

static int Answer(const RxProviderScript* s, int entry) { return s != NULL ? s->result[entry] : 1; }

/* Records *pointer into `received` and, when asked, writes `value` back; a null
 * pointer is noted and skipped. `received` and `value` are only evaluated when
 * there is a script. */
#define RX_EXCHANGE(s, entry, pointer, received, value) \
  do {                                                  \
    if ((pointer) == NULL) {                            \
      if (s) (s)->receivedNull[entry] = 1;              \
    } else {                                            \
      if (s) (received) = *(pointer);                   \
      if (Writes(s, entry)) *(pointer) = (value);       \
    }                                                   \
  } while (0)

RX_PROVIDER_ENTRY int RX_CALL ColorCMYKLevelsUI(HGLOBAL dib, double* cyan, double* magenta,
                                                double* yellow, double* black) {
  const int e = RX_ENTRY_CMYK_LEVELS;
  RxProviderScript* s = Begin(e, dib);
  double* levels[4] = {cyan, magenta, yellow, black};
  for (int i = 0; i < 4; ++i) {
    RX_EXCHANGE(s, e, levels[i], s->received[e].cmyk[i], s->values.cmyk[i]);
  }
  return Answer(s, e);
}

RX_PROVIDER_ENTRY int RX_CALL CONTRASTUI(HGLOBAL dib, short* brightness, short* contrast) {
  const int e = RX_ENTRY_CONTRAST;
  RxProviderScript* s = Begin(e, dib);
  RX_EXCHANGE(s, e, brightness, s->received[e].brightness, s->values.brightness);
  RX_EXCHANGE(s, e, contrast, s->received[e].contrast, s->values.contrast);
  return Answer(s, e);
}

RX_PROVIDER_ENTRY int RX_CALL ColorConvUIW(HGLOBAL dib, UINT createNew, UINT greyMode,
                                           WORD filterKind, WORD kernelSize,
                                           const WCHAR* kernelFile, short* kernel, UINT* status) {
  const int e = RX_ENTRY_CONVOLUTION;
  RxProviderScript* s = Begin(e, dib);
  if (s) {
    s->received[e].createNew = createNew;
    s->received[e].greyMode = greyMode;
    s->received[e].filterKind = filterKind;
    s->received[e].kernelSize = kernelSize;
    s->received[e].kernelFile = kernelFile;
  }
  size_t count = (size_t)kernelSize * kernelSize + 1;
  if (count > RX_KERNEL_VALUES) count = RX_KERNEL_VALUES;
  if (kernel != NULL) {
    if (s) memcpy(s->received[e].kernel, kernel, count * sizeof *kernel);
    if (Writes(s, e)) memcpy(kernel, s->values.kernel, count * sizeof *kernel);
  }
  RX_EXCHANGE(s, e, status, s->received[e].status, s->values.status);
  return Answer(s, e);
}

RX_PROVIDER_ENTRY int RX_CALL ColorHueSaturationUI(HGLOBAL dib, int* hueStep, int* saturationDelta,
                                                   int* intensityDelta, int* rangeLow,
                                                   int* rangeHigh) {
  const int e = RX_ENTRY_HUE_SATURATION;
  RxProviderScript* s = Begin(e, dib);
  int* values[5] = {hueStep, saturationDelta, intensityDelta, rangeLow, rangeHigh};
  for (int i = 0; i < 5; ++i) {
    RX_EXCHANGE(s, e, values[i], s->received[e].hueSaturation[i],
                s->values.hueSaturation[i]);
  }
  return Answer(s, e);
}

#ifndef RX_PROVIDER_PARTIAL
RX_PROVIDER_ENTRY int RX_CALL DesaturateUI(HGLOBAL dib) {
  const int e = RX_ENTRY_DESATURATE;
  return Answer(Begin(e, dib), e);
}

RX_PROVIDER_ENTRY int RX_CALL GammaCorrectionUI(HGLOBAL dib, UINT* red, UINT* green, UINT* blue) {
  const int e = RX_ENTRY_GAMMA;
  RxProviderScript* s = Begin(e, dib);
  UINT* values[3] = {red, green, blue};
  for (int i = 0; i < 3; ++i) {
    RX_EXCHANGE(s, e, values[i], s->received[e].gamma[i], s->values.gamma[i]);
  }
  return Answer(s, e);
}
#endif

RX_PROVIDER_ENTRY int RX_CALL ReplaceColorUI(HGLOBAL dib, int* hueStep, int* saturationDelta,
                                             int* intensityDelta, RastelloColor* color,
                                             RastelloTolerance* tolerance) {
  const int e = RX_ENTRY_REPLACE_COLOR;
  RxProviderScript* s = Begin(e, dib);
  int* values[3] = {hueStep, saturationDelta, intensityDelta};
  for (int i = 0; i < 3; ++i) {
    RX_EXCHANGE(s, e, values[i], s->received[e].replace[i], s->values.replace[i]);
  }
  RX_EXCHANGE(s, e, color, s->received[e].color, s->values.color);
  RX_EXCHANGE(s, e, tolerance, s->received[e].tolerance,
              s->values.tolerance);
  return Answer(s, e);
}

/* The entries have exactly the signatures the library calls them with. */
#define RX_SAME_TYPE(fn, type) \
  _Static_assert(__builtin_types_compatible_p(__typeof__(&fn), type), #fn)
RX_SAME_TYPE(ColorCMYKLevelsUI, ColorCMYKLevelsUIFn);
RX_SAME_TYPE(CONTRASTUI, CONTRASTUIFn);
RX_SAME_TYPE(ColorConvUIW, ColorConvUIWFn);
RX_SAME_TYPE(ColorHueSaturationUI, ColorHueSaturationUIFn);
#ifndef RX_PROVIDER_PARTIAL
RX_SAME_TYPE(DesaturateUI, DesaturateUIFn);
RX_SAME_TYPE(GammaCorrectionUI, GammaCorrectionUIFn);
#endif
RX_SAME_TYPE(ReplaceColorUI, ReplaceColorUIFn);
