/* A C program as a user of the installed library writes it: one packed DIB of
 * 2 x 1 pixels converted from RGB to HSV, its pixels compared with the per-pixel
 * export and with values worked out by hand, and a refused call's status read
 * back. Exits 0 only if everything agrees. */
#include <rastellox/rastellox.h>

#include <stdio.h>
#include <string.h>

static int failures = 0;

static void expect(int ok, const char* what) {
  if (!ok) {
    fprintf(stderr, "demo.c: %s\n", what);
    ++failures;
  }
}

int main(void) {
  char version[32];
  GetRastelloVersion(version, (int)sizeof version);
  printf("%s\n", version);
  expect(strncmp(version, "Version 12.", 11) == 0, "the version is not 12.x");

  /* 40-byte header, no colour table, one row of 2 pixels (6 bytes, padded to 8). */
  const SIZE_T size = 40 + 8;
  HGLOBAL dib = GlobalAlloc(GHND, size);
  BYTE* bytes = (BYTE*)GlobalLock(dib);
  BITMAPINFOHEADER header;
  memset(&header, 0, sizeof header);
  header.biSize = 40;
  header.biWidth = 2;
  header.biHeight = 1;
  header.biPlanes = 1;
  header.biBitCount = 24;
  memcpy(bytes, &header, sizeof header);
  /* Pixels are stored blue, green, red: (r, g, b) = (128, 64, 32) and (0, 0, 255). */
  const BYTE pixels[6] = {32, 64, 128, 255, 0, 0};
  memcpy(bytes + 40, pixels, sizeof pixels);
  GlobalUnlock(dib);

  HGLOBAL hsv = ConvertDIBColorSpace(dib, 1, 6, 0, NULL);
  expect(hsv != NULL, "ConvertDIBColorSpace RGB -> HSV failed");
  expect(GetLastColorConvertError() == 0, "a successful conversion left a status");
  if (hsv != NULL) {
    const BYTE* out = (const BYTE*)GlobalLock(hsv) + 40;
    /* RGB (128, 64, 32): hue 20 degrees of 360 -> 14, saturation 191, value 128
       (the tool prints them in the model's order: 14 191 128). */
    const BYTE rgb[3] = {128, 64, 32};
    BYTE one[3];
    RGBtoHSV(one, rgb);
    expect(one[0] == 14 && one[1] == 191 && one[2] == 128, "RGBtoHSV(128, 64, 32) != (14, 191, 128)");
    /* The whole-image conversion stores the components in the pixel's byte order. */
    expect(out[2] == one[0] && out[1] == one[1] && out[0] == one[2],
           "the image's first pixel differs from RGBtoHSV");
    GlobalUnlock(hsv);
    GlobalFree(hsv);
  }

  /* 11 is no colour-space id: refused, with status 2. */
  expect(ConvertDIBColorSpace(dib, 1, 11, 0, NULL) == NULL, "an unknown colour-space id was accepted");
  expect(GetLastColorConvertError() == 2, "an unknown colour-space id did not leave status 2");

  expect(GlobalFree(dib) == NULL, "GlobalFree failed");
  if (failures == 0) printf("demo.c: all checks passed\n");
  return failures == 0 ? 0 : 1;
}
