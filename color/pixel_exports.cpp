// The 72 exported per-pixel conversions: each forwards to its inline kernel.
// The kernels allocate nothing; the guard is there so that no export of the
// library can let an exception out, whatever a kernel comes to do. A conversion
// that failed hands back the caller's buffer (or 0) as it stands.
#include "color/conversions.h"
#include "frame/export_guard.h"
#include "rastellox/rastellox.h"

#define RX_COLOR_EXPORT_PIXEL3(FROM, TO)                                                \
  extern "C" RX_API BYTE* RX_CALL FROM##to##TO(BYTE* out, const BYTE* in) {             \
    return rx::GuardPlainExport(out, [&] { return rx::color::FROM##to##TO(out, in); }); \
  }
#define RX_COLOR_EXPORT_TO_CMYK(FROM)                                                             \
  extern "C" RX_API DWORD RX_CALL FROM##toCMYK(const BYTE* in) {                                  \
    return rx::GuardPlainExport(DWORD{0},                                                         \
                                [&] { return static_cast<DWORD>(rx::color::FROM##toCMYK(in)); }); \
  }

RX_COLOR_PIXEL3_PAIRS(RX_COLOR_EXPORT_PIXEL3)
RX_COLOR_CMYK_SOURCES(RX_COLOR_EXPORT_TO_CMYK)
