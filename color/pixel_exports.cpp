// The 72 exported per-pixel conversions: each forwards to its inline kernel.
#include "color/conversions.h"
#include "rastellox/rastellox.h"

#define RX_COLOR_EXPORT_PIXEL3(FROM, TO)                                    \
  extern "C" RX_API BYTE* RX_CALL FROM##to##TO(BYTE* out, const BYTE* in) { \
    return rx::color::FROM##to##TO(out, in);                                \
  }
#define RX_COLOR_EXPORT_TO_CMYK(FROM)                                  \
  extern "C" RX_API DWORD RX_CALL FROM##toCMYK(const BYTE* in) {       \
    return rx::color::FROM##toCMYK(in);                                \
  }

RX_COLOR_PIXEL3_PAIRS(RX_COLOR_EXPORT_PIXEL3)
RX_COLOR_CMYK_SOURCES(RX_COLOR_EXPORT_TO_CMYK)
