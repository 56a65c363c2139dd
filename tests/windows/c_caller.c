/* The public header compiled as C, the way a C caller uses it. */
#include "rastellox/rastellox.h"

int RxCallFromC(char* buffer, int size) {
  BYTE rgb[3] = {255, 0, 0};
  BYTE hsv[3];
  GetRastelloVersion(buffer, size);
  return RGBtoHSV(hsv, rgb) == hsv && hsv[1] == 255;
}
