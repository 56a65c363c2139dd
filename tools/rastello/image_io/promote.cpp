/*
 * Deepens a packed DIB to the depth an operation asks for. Widened chooses by the need and the bit
 * count and hands the work to To24, WidenPalette or AsChannel, each of which builds a new picture
 * with MakeDib and fills it row by row. An empty result means the picture fits as it is, so
 * Promote and PromoteFor then give back the one they were passed. The source is read through a
 * const reference and stays intact until the new picture is complete.
 */
#include "image_io/promote.h"

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "cli/options.h"

namespace rastello {

namespace {

// Written by SetVerbose and read by PromoteFor; Promote prints nothing whatever its value.
bool verbose_output = false;

// Pixels are packed from the high bit down. With 4 bits and x = 3, bit is 12, so byte 1 is shifted
// by 8 - 4 - 4 = 0 and its low nibble is the index. Valid for depths up to 8 that divide a byte.
uint32_t IndexAt(const uint8_t* row, int32_t x, uint16_t bits) {
  uint32_t bit = uint32_t(x) * bits;
  return (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
}

Dib To24(const Dib& dib) {
  const int32_t width = dib.width(), height = dib.height();
  const uint16_t bits = dib.bitCount();
  Dib out = MakeDib(width, height, 24, 0);
  // Replaces the default resolution that MakeDib wrote with the source's own.
  std::memcpy(out.bytes.data() + 24, dib.bytes.data() + 24, 8);  // resolution
  const uint8_t* table = dib.colorTable();
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* in = dib.row(y);
    uint8_t* o = out.row(y);
    for (int32_t x = 0; x < width; ++x, o += 3) {
      if (bits <= 8) {
        // A table entry is four bytes, blue, green, red and a spare, so its first three are
        // already a 24-bit pixel.
        std::memcpy(o, table + 4 * IndexAt(in, x, bits), 3);
      } else if (bits == 32) {
        std::memcpy(o, in + 4 * size_t(x), 3);
      } else {  // 16 bits, 5-5-5
        uint32_t v = uint32_t(in[2 * x]) | uint32_t(in[2 * x + 1]) << 8;
        uint32_t c[3] = {v & 31, (v >> 5) & 31, (v >> 10) & 31};
        // Integer division truncates: 16 becomes 16 * 255 / 31 = 131, while 0 and 31 reach exactly
        // 0 and 255.
        for (int k = 0; k < 3; ++k) o[k] = static_cast<uint8_t>(c[k] * 255 / 31);  // as the BMP reader widens 5 bits
      }
    }
  }
  return out;
}

// The same picture as a `bits`-bit palette image (bits >= the source's) with a
// full colour table: indices copied, the table padded with black.
Dib WidenPalette(const Dib& dib, uint16_t bits) {
  const int32_t width = dib.width(), height = dib.height();
  const uint16_t from = dib.bitCount();
  const uint32_t entries = 1u << bits;
  Dib out = MakeDib(width, height, bits, entries);
  std::memcpy(out.bytes.data() + 24, dib.bytes.data() + 24, 8);
  // Caps the copy at what the source depth can address. From 1 bit to 4, two entries are copied
  // and the other fourteen stay the zeros of MakeDib, which are black.
  uint32_t used = std::min(dib.colorTableEntries(), 1u << from);
  std::memcpy(out.bytes.data() + 40, dib.colorTable(), 4 * size_t(used));
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* in = dib.row(y);
    uint8_t* o = out.row(y);
    // Same depth and width give the same stride, so only the table grows and the rows go over
    // whole.
    if (from == bits) {
      std::memcpy(o, in, dib.stride());
      continue;
    }
    for (int32_t x = 0; x < width; ++x) {
      uint32_t index = IndexAt(in, x, from);
      uint32_t bit = uint32_t(x) * bits;
      // The OR relies on MakeDib's zeroed rows. Going to 4 bits, pixel 0 lands in the high nibble
      // and pixel 1 in the low one.
      o[bit / 8] = static_cast<uint8_t>(o[bit / 8] | index << (8 - bits - bit % 8));
    }
  }
  return out;
}

bool Grey(const uint8_t* bgr) { return bgr[0] == bgr[1] && bgr[1] == bgr[2]; }

// The channel image merge reads: 8 bits a pixel, each byte the pixel's grey level,
// with a grey table so that the file shows what it holds. Nothing when the picture
// already is one (an 8-bit picture whose table maps every index to its own grey).
std::optional<Dib> AsChannel(const Dib& dib) {
  const uint16_t bits = dib.bitCount();
  const uint32_t entries = bits <= 8 ? std::min(dib.colorTableEntries(), 1u << bits) : 0;
  const uint8_t* table = dib.colorTable();
  if (bits == 8) {
    bool identity = true;
    for (uint32_t i = 0; i < entries && identity; ++i) identity = table[4 * i] == i && Grey(table + 4 * i);
    if (identity) return std::nullopt;
  }
  // wide owns the converted pixels that direct refers to, so it has to live as long as direct. For
  // palette pictures it stays empty and direct is not read.
  const Dib wide = bits > 8 && bits != 24 ? To24(dib) : Dib{};
  const Dib& direct = bits == 24 ? dib : wide;
  const int32_t width = dib.width(), height = dib.height();
  Dib out = MakeDib(width, height, 8, 256);
  std::memcpy(out.bytes.data() + 24, dib.bytes.data() + 24, 8);
  // Entry 200 becomes 200, 200, 200 and its fourth byte stays zero.
  for (uint32_t i = 0; i < 256; ++i) std::memset(out.bytes.data() + 40 + 4 * i, int(i), 3);
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* o = out.row(y);
    for (int32_t x = 0; x < width; ++x) {
      const uint8_t* colour;
      if (bits <= 8) {
        uint32_t index = IndexAt(dib.row(y), x, bits);
        // Checked before the index is used as an offset into the table.
        if (index >= entries) throw UsageError("a pixel's colour index is past the colour table");
        colour = table + 4 * index;
      } else {
        colour = direct.row(y) + 3 * size_t(x);
      }
      // Rows are stored bottom-up, so the message counts from the top: in a picture 10 high, y = 0
      // is reported as row 9.
      if (!Grey(colour))
        throw UsageError("a channel image must be grey, and this one holds colours (pixel " +
                         std::to_string(x) + "," + std::to_string(height - 1 - y) + ")");
      o[x] = colour[0];
    }
  }
  return out;
}

// Reads the raw header field because colorTableEntries hides a zero. Zero stands for the full
// count, so an 8-bit picture passes with either 0 or 256.
bool FullTable(const Dib& dib) {
  uint32_t declared;
  std::memcpy(&declared, dib.bytes.data() + 32, 4);
  return declared == 0 || declared == (1u << dib.bitCount());
}

std::string Describe(const Dib& dib) {
  uint16_t bits = dib.bitCount();
  if (bits > 8) return std::to_string(bits) + "-bit";
  return std::to_string(bits) + "-bit palette (" + std::to_string(dib.colorTableEntries()) + " colours)";
}

// The widened copy, or nothing when the picture already fits.
std::optional<Dib> Widened(const Dib& dib, Need need) {
  // Tested before the need, so such a picture skips even the grey check of kChannel.
  if (dib.compression() != 0) return std::nullopt;
  const uint16_t bits = dib.bitCount();
  switch (need) {
    case Need::kChannel:
      return AsChannel(dib);
    case Need::k24:
    case Need::kDither8:
      if (bits == 24) return std::nullopt;
      return To24(dib);
    case Need::kPaletteOr24:
      if (bits == 24) return std::nullopt;
      if (bits == 1) return WidenPalette(dib, 4);
      if (bits == 4 || bits == 8) {
        // A short table forces a copy at the same depth, just to pad it.
        if (FullTable(dib)) return std::nullopt;
        return WidenPalette(dib, bits);
      }
      // What is left here is 16 or 32 bits.
      return To24(dib);
    case Need::kDither1:
    case Need::kDither4: {
      if (bits == 24) return std::nullopt;
      if (bits > 8) return To24(dib);
      const uint16_t least = need == Need::kDither1 ? 4 : 8;  // the library dithers only to fewer bits
      // For kDither1 a 1-bit picture rises to 4 and an 8-bit one stays at 8; for kDither4 a 4-bit
      // picture rises to 8.
      const uint16_t target = std::max(bits, least);
      if (target == bits && FullTable(dib)) return std::nullopt;
      return WidenPalette(dib, target);
    }
  }
  return std::nullopt;
}

}  // namespace

Need DitherNeed(int bits) { return bits == 1 ? Need::kDither1 : bits == 4 ? Need::kDither4 : Need::kDither8; }

// A UsageError from the channel check leaves here without a picture name; PromoteFor adds one.
Dib Promote(Dib dib, Need need) {
  std::optional<Dib> wider = Widened(dib, need);
  return wider ? std::move(*wider) : std::move(dib);
}

Dib PromoteFor(Dib dib, Need need, const std::string& what) {
  std::optional<Dib> wider;
  try {
    wider = Widened(dib, need);
  } catch (const UsageError& e) {
    throw UsageError(what + ": " + e.what());
  }
  // Nothing has changed, so nothing is reported even in verbose mode.
  if (!wider) return dib;
  if (verbose_output)
    std::fprintf(stderr, "rastello: %s: widened from %s to %s for this operation\n", what.c_str(),
                 Describe(dib).c_str(), Describe(*wider).c_str());
  return std::move(*wider);
}

void SetVerbose(bool verbose) { verbose_output = verbose; }
bool Verbose() { return verbose_output; }

}  // namespace rastello
