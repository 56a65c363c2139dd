// A small built-in bitmap font (5 x 7 capitals, digits and a little punctuation)
// for the labels of contact sheets; lower-case letters are drawn as capitals.
#pragma once

#include <cstdint>
#include <string_view>

#include "image_io/raster.h"

namespace rastello {

inline constexpr int32_t kGlyphWidth = 5;
inline constexpr int32_t kGlyphHeight = 7;
inline constexpr int32_t kGlyphAdvance = 6;  // one column of space between glyphs

// The width in pixels of `text` drawn at `scale`.
int32_t TextWidth(std::string_view text, int32_t scale);
// Draws `text` in black on a 24-bit DIB, its top-left corner at (left, top)
// counted from the picture's top; pixels outside the picture are left out.
void DrawLabelText(Dib& dib, int32_t left, int32_t top, std::string_view text, int32_t scale);

}  // namespace rastello
