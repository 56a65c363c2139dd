/*
 * The script of the test parameter dialog provider (libPanelkitx.so, built from
 * scripted_provider.c). The provider is unloaded after every call, so it keeps
 * nothing itself: the test program holds the script and the provider reaches it
 * through the two functions below, which the program defines and exports
 * (link rx_test_provider_script, which also exports them). A program that does
 * not define them gets a provider whose entries change nothing and return 1.
 *
 * A test that needs the provider found by its plain name (for instance beside a
 * librastellox.so that has none) links rx_test_provider, which adds the script
 * and puts the full provider's folder on the program's run path.
 */
#ifndef RX_TEST_PROVIDER_SCRIPT_H
#define RX_TEST_PROVIDER_SCRIPT_H

#include "rastellox/rastellox.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
  RX_ENTRY_CMYK_LEVELS,    /* "ColorCMYKLevelsUI" */
  RX_ENTRY_CONTRAST,       /* "CONTRASTUI" */
  RX_ENTRY_CONVOLUTION,    /* "ColorConvUIW" */
  RX_ENTRY_HUE_SATURATION, /* "ColorHueSaturationUI" */
  RX_ENTRY_DESATURATE,     /* "DesaturateUI" */
  RX_ENTRY_GAMMA,          /* "GammaCorrectionUI" */
  RX_ENTRY_REPLACE_COLOR,  /* "ReplaceColorUI" */
  RX_ENTRY_COUNT
};

/* 7 x 7 coefficients and the divisor: the longest kernel list. */
#define RX_KERNEL_VALUES 50

/* Every value an entry can receive or write; each entry uses its own fields. */
typedef struct RxProviderValues {
  HGLOBAL dib;
  double cmyk[4]; /* cyan, magenta, yellow, black */
  short brightness;
  short contrast;
  UINT createNew;
  UINT greyMode;
  WORD filterKind;
  WORD kernelSize;
  const WCHAR* kernelFile;
  short kernel[RX_KERNEL_VALUES]; /* kernelSize * kernelSize + 1 of them are used */
  UINT status;
  int hueSaturation[5]; /* hue shift, saturation, intensity, range low, range high */
  UINT gamma[3];        /* red, green, blue */
  int replace[3];       /* hue shift, saturation, intensity */
  RastelloColor color;
  RastelloTolerance tolerance;
} RxProviderValues;

typedef struct RxProviderScript {
  /* Set by the test. */
  int result[RX_ENTRY_COUNT];      /* what each entry returns */
  int writeValues[RX_ENTRY_COUNT]; /* non-zero: the entry writes `values` through its pointers */
  RxProviderValues values;
  /* Filled in by the provider. */
  int calls[RX_ENTRY_COUNT];
  RxProviderValues received[RX_ENTRY_COUNT]; /* what the last call of each entry was given */
  int receivedNull[RX_ENTRY_COUNT];          /* it was given a null pointer where values go */
} RxProviderScript;

/* The calling thread's script. */
RxProviderScript* RxTestProviderScript(void);
/* +1 when a provider file is loaded, -1 when it is unloaded. */
void RxTestProviderLoaded(int delta);

#ifdef __cplusplus
}
#endif

#endif /* RX_TEST_PROVIDER_SCRIPT_H */
