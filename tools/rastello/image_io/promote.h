// Widening a decoded picture to the depth an operation reads. Every step is
// exact: a palette index becomes its table colour, a palette image becomes a
// deeper palette image with the same colours, a 32-bit pixel loses only its
// fourth byte (alpha), so no sample value changes on the way. Pictures tagged
// with one of the library's colour spaces pass unchanged: their bytes are not
// colours to widen.
#pragma once

#include <string>

#include "image_io/raster.h"

namespace rastello {

enum class Need {
  k24,           // 24 bits per pixel (conversions, adjustments, filter, split)
  kPaletteOr24,  // 4- or 8-bit palette or 24 bits (brightness-contrast)
  kDither1,      // a dither to 1 bit: 4, 8 or 24 bits, full colour table
  kDither4,      // a dither to 4 bits: 8 or 24 bits, full colour table
  kDither8,      // a dither to 8 bits: 24 bits
  kChannel,      // a channel image (merge): 8 bits whose bytes are the grey levels;
                 // a picture with a colour that is not grey is refused (UsageError)
};

// The dither need for a result of `bits` bits (1, 4 or 8).
Need DitherNeed(int bits);

// The picture at the depth `need` names; a copy when anything changes.
Dib Promote(Dib dib, Need need);

// Promote, telling on stderr what changed when verbose output is on
// (`what` names the picture, usually its file name).
Dib PromoteFor(Dib dib, Need need, const std::string& what);

void SetVerbose(bool verbose);
bool Verbose();

}  // namespace rastello
