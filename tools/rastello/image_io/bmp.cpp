/*
 * Converts BMP files to bottom-up Dib pictures and back. DecodeBmp has ReadHeader normalise the
 * header variants into one Header, then checks size, depth, compression and colour table against
 * the file before it allocates the picture. Rows are then copied, widened or mapped through
 * Channel objects, while RLE streams go to DecodeRle. Palette indices are checked as RLE pixels
 * are written, or by CheckIndices once the other rows are done. Unsupported or damaged input
 * throws ImageError through Refuse, except that an RLE stream ending early gives a partial picture
 * and a note.
 */
#include "image_io/bmp.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "image_io/decode_limits.h"
#include "image_io/header_fields.h"
#include "image_io/io_progress.h"

namespace rastello {

namespace {

// Code 3 means bit fields only outside OS/2 2.x headers; there it means Huffman, which ReadHeader
// refuses before these constants are compared.
constexpr uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitfields = 3, kAlphaBitfields = 6;
// biCompression values the library itself writes to mark a colour model.
bool IsColorSpaceTag(uint32_t c) { return c >= 10 && c <= 17; }

// It never returns, so the code after a failed check can rely on the condition that was tested.
[[noreturn]] void Refuse(const std::string& why) { throw ImageError(why); }

// One channel of a bit-field pixel: where it sits and how to widen it to 8 bits.
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  int bits = 0;
  // Only the first 2^bits entries are filled, and a masked and shifted value cannot exceed them.
  uint8_t table[256] = {};  // for bits <= 8: value -> 8-bit sample

  explicit Channel(uint32_t m) : mask(m) {
    // A zero mask is an absent channel: bits stays 0 and Of returns 0. Going on would shift by 32,
    // which is undefined.
    if (m == 0) return;
    shift = std::countr_zero(m);
    bits = std::popcount(m);
    // A single run of ones, shifted down, equals 2^bits - 1: 0x03E0 has shift 5 and 5 bits, giving
    // 31. Mask 0x5 has 2 bits but gives 5, not 3, and is refused. The 32-bit case is separate
    // because 1u << 32 is undefined.
    if ((m >> shift) != (bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1))
      Refuse("BMP bit-field mask 0x" + Hex(m) + " is not one run of bits");
    if (bits <= 8) {
      // Scales so that the largest value reaches 255: with 5 bits, 31 gives 255 and 16 gives 16 *
      // 255 / 31 = 131, rounded down.
      uint32_t top = (1u << bits) - 1;
      for (uint32_t v = 0; v <= top; ++v) table[v] = static_cast<uint8_t>(v * 255 / top);
    }
  }
  uint8_t Of(uint32_t pixel) const {
    if (bits == 0) return 0;
    uint32_t v = (pixel & mask) >> shift;
    // A channel wider than 8 bits keeps its top 8: a 10-bit 1023 becomes 1023 >> 2 = 255.
    return bits <= 8 ? table[v] : static_cast<uint8_t>(v >> (bits - 8));
  }
  static std::string Hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", v);
    return text;
  }
};

// After ReadHeader the height is no longer negative, its sign having moved to topDown, and
// tableStart lies past any masks stored between header and colour table.
struct Header {
  uint32_t size = 0;
  bool core = false;  // OS/2 1.x: 16-bit sizes, 3-byte colour entries
  bool os2v2 = false;
  int64_t width = 0, height = 0;
  bool topDown = false;
  uint16_t bits = 0;
  uint32_t compression = 0;
  uint32_t clrUsed = 0;
  uint32_t masks[4] = {};  // red, green, blue, alpha
  bool hasMasks = false;
  // 2835 pixels per metre is about 72 dpi; it stays when the header is too short to hold a
  // resolution.
  uint32_t xPels = 2835, yPels = 2835;
  uint64_t tableStart = 0;
};

Header ReadHeader(const std::vector<uint8_t>& file) {
  // The 14-byte file header and the 4-byte size field must be there before the size can be read.
  if (file.size() < 14 + 4) Refuse("truncated BMP header");
  Header h;
  const uint8_t* info = file.data() + 14;
  h.size = Get32(info);
  // Besides the fixed sizes, any multiple of 4 between 16 and 64 is taken, as an OS/2 2.x header
  // may be cut short.
  if (h.size != 12 && h.size != 16 && h.size != 64 && h.size != 40 && h.size != 52 && h.size != 56 &&
      h.size != 108 && h.size != 124 && !(h.size > 16 && h.size < 64 && h.size % 4 == 0))
    Refuse("unsupported BMP header size " + std::to_string(h.size));
  // This makes the reads below stay inside the file, as each field is read only if the declared
  // size reaches it.
  if (14 + uint64_t(h.size) > file.size()) Refuse("truncated BMP header");
  h.core = h.size == 12;
  // 40, 52 and 56 are Windows sizes and are left out; 44, 48 and 60 count as OS/2.
  h.os2v2 = h.size == 16 || h.size == 64 || (h.size > 16 && h.size < 40) || (h.size > 40 && h.size < 64 &&
                                                                            h.size != 52 && h.size != 56);
  if (h.core) {
    h.width = Get16(info + 4);
    h.height = static_cast<int16_t>(Get16(info + 6));
    h.bits = Get16(info + 10);
  } else {
    h.width = static_cast<int32_t>(Get32(info + 4));
    h.height = static_cast<int32_t>(Get32(info + 8));
    h.bits = Get16(info + 14);
    // A short OS/2 2.x header leaves the fields it does not reach at zero.
    if (h.size >= 20) h.compression = Get32(info + 16);
    if (h.size >= 32) h.xPels = Get32(info + 24);
    if (h.size >= 32) h.yPels = Get32(info + 28);
    if (h.size >= 36) h.clrUsed = Get32(info + 32);
  }
  if (h.os2v2 && (h.compression == 3 || h.compression == 4))
    Refuse(std::string("OS/2 BMP files with ") + (h.compression == 3 ? "Huffman" : "RLE24") +
           " compression are not supported");
  h.topDown = h.height < 0;
  // The height is held in 64 bits, so even the lowest 32-bit value can be negated without
  // overflow.
  if (h.topDown) h.height = -h.height;
  h.tableStart = 14 + uint64_t(h.size);
  if (!h.os2v2 && (h.compression == kBitfields || h.compression == kAlphaBitfields)) {
    h.hasMasks = true;
    size_t count = h.compression == kAlphaBitfields ? 4 : 3;
    if (h.size == 40) {
      // The masks follow a 40-byte header, before the colour table.
      if (h.tableStart + 4 * count > file.size()) Refuse("truncated BMP bit-field masks");
      for (size_t i = 0; i < count; ++i) h.masks[i] = Get32(file.data() + h.tableStart + 4 * i);
      // With three masks the table moves from 54 to 66, with four to 70.
      h.tableStart += 4 * count;
    } else {
      // Larger headers contain the masks themselves: 52 bytes hold three, 56 or more hold the
      // fourth as well.
      for (size_t i = 0; i < 4 && 40 + 4 * i + 4 <= h.size; ++i) h.masks[i] = Get32(info + 40 + 4 * i);
      if (h.compression == kBitfields && h.size < 56) h.masks[3] = 0;
    }
  }
  return h;
}

// 64-bit BMP samples are linear light in s2.13 fixed point (8192 = 1.0).
uint8_t LinearToSrgb(int16_t v) {
  // Values below 0 or above 1.0 are clamped before the sRGB curve. A stored 4096 is 0.5 and comes
  // out as 188.
  double x = std::clamp(v / 8192.0, 0.0, 1.0);
  double s = x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1 / 2.4) - 0.055;
  return static_cast<uint8_t>(std::lround(s * 255));
}

// Expands an RLE8 or RLE4 stream into `dib` (bottom-up rows, as the stream runs).
// Returns false when the stream ends before its end-of-bitmap code.
bool DecodeRle(const uint8_t* p, size_t size, bool four, Dib& dib, uint32_t entries) {
  const int64_t width = dib.width(), height = dib.height();
  // 64-bit positions, so runs and deltas may carry x far past the row without overflow; put()
  // ignores such pixels before it looks at their index.
  int64_t x = 0, y = 0;
  size_t i = 0;
  auto put = [&](uint32_t index) {
    if (x >= width || y >= height) return;  // runs past the row are clipped, as other readers do
    if (index >= entries)
      Refuse("BMP pixel uses palette index " + std::to_string(index) + " but the colour table has " +
             std::to_string(entries) + " entries");
    uint8_t* row = dib.row(static_cast<int32_t>(y));
    if (four) {
      uint8_t& b = row[x / 2];
      // The left pixel of a pair is the high half of the byte, and each write keeps the other
      // half: x = 4 sets the high half of byte 2, x = 5 the low one.
      b = static_cast<uint8_t>(x % 2 ? (b & 0xF0) | index : (b & 0x0F) | (index << 4));
    } else {
      row[x] = static_cast<uint8_t>(index);
    }
  };
  // Many codes can belong to one row; this keeps each 64th row from being reported more than once
  // in succession.
  int64_t reportedRow = -1;
  while (i + 2 <= size) {
    if (y != reportedRow && (y & 63) == 0) {
      reportedRow = y;
      ReportIoProgress("decoding", double(y) / double(height));
    }
    uint8_t count = p[i], code = p[i + 1];
    i += 2;
    if (count > 0) {
      // An RLE4 run alternates the two halves of its code byte: count 5 with code 0x12 draws 1, 2,
      // 1, 2, 1.
      for (uint32_t k = 0; k < count; ++k, ++x)
        put(four ? (k % 2 ? code & 0x0F : code >> 4) : code);
      continue;
    }
    if (code == 0) {  // end of line
      x = 0;
      ++y;
    } else if (code == 1) {  // end of bitmap
      return true;
    } else if (code == 2) {  // delta
      if (i + 2 > size) return false;
      // A delta only moves the position; the skipped pixels keep what the new picture held.
      x += p[i];
      y += p[i + 1];
      i += 2;
    } else {  // absolute run of `code` pixels, padded to a 16-bit boundary
      // An RLE4 run of 5 pixels takes 3 bytes, and 4 with its padding.
      size_t bytes = four ? (size_t(code) + 1) / 2 : code;
      // When the stream breaks off inside a run, the pixels that are there are still drawn before
      // false is returned.
      size_t held = std::min(bytes, size - i);
      uint32_t n = std::min<uint32_t>(code, static_cast<uint32_t>(four ? 2 * held : held));
      for (uint32_t k = 0; k < n; ++k, ++x)
        put(four ? (k % 2 ? p[i + k / 2] & 0x0F : p[i + k / 2] >> 4) : p[i + k]);
      if (held < bytes) return false;
      // If the final padding byte is absent, i ends up past size and the loop condition stops the
      // decoding.
      i += (bytes + 1) & ~size_t(1);
    }
    if (y >= height) return true;  // the picture is full; what follows cannot show
  }
  return false;
}

void CheckIndices(const Dib& dib, uint32_t entries) {
  const uint16_t bits = dib.bitCount();
  // A full table covers every index the depth can hold, so there is nothing to scan.
  if (entries >= (1u << bits)) return;
  for (int32_t y = 0; y < dib.height(); ++y) {
    const uint8_t* row = dib.row(y);
    for (int32_t x = 0; x < dib.width(); ++x) {
      // Pixels run from the high bits down: at 4 bits, x = 3 has bit offset 12 % 8 = 4 and so
      // shift 0. Padding beyond the width is not looked at.
      int shift = 8 - bits - int((int64_t(x) * bits) % 8);
      uint32_t index = (row[size_t(x) * bits / 8] >> shift) & ((1u << bits) - 1);
      if (index >= entries)
        Refuse("BMP pixel uses palette index " + std::to_string(index) + " but the colour table has " +
               std::to_string(entries) + " entries");
    }
  }
}

}  // namespace

Dib DecodeBmp(const std::vector<uint8_t>& file) {
  if (file.size() < 2 || file[0] != 'B' || file[1] != 'M') Refuse("not a BMP file (no 'BM' signature)");
  Header h = ReadHeader(file);
  if (h.width <= 0 || h.height <= 0 || h.width > kMaxSide || h.height > kMaxSide ||
      h.width * h.height > kMaxPixels)
    Refuse("BMP dimensions " + std::to_string(h.width) + " x " + std::to_string(h.height) +
           " are not supported");
  const uint16_t bits = h.bits;
  if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32 &&
      bits != 64)
    Refuse("BMP depth of " + std::to_string(bits) + " bits is not supported");
  const uint32_t c = h.compression;
  // Each RLE kind is accepted only at its own depth; any other pairing is refused below as
  // compressed.
  const bool rle = (c == kRle8 && bits == 8) || (c == kRle4 && bits == 4);
  const bool fields = c == kBitfields || c == kAlphaBitfields;
  if (fields && bits != 16 && bits != 32)
    Refuse("BMP bit fields need 16 or 32 bits per pixel, not " + std::to_string(bits));
  // Files carrying a colour model tag hold plain rows and are read like uncompressed ones.
  if (c != kRgb && !rle && !fields && !(IsColorSpaceTag(c) && (bits == 24 || bits == 32)))
    Refuse("compressed BMP files (compression " + std::to_string(c) + " at " + std::to_string(bits) +
           " bits) are not supported");
  if (rle && h.topDown) Refuse("a top-down BMP cannot be RLE-compressed");

  // The rows must be in the file before the picture is allocated: a few header
  // bytes must not make the reader ask for a gigabyte. RLE can only be bounded by
  // how far a stream of this size could plausibly expand.
  const uint64_t offBits = Get32(file.data() + 10);
  const uint64_t stride = DibRowBytes(bits, uint64_t(h.width));
  // Must come before the subtractions below, which are unsigned and would wrap if the offset lay
  // past the end.
  if (offBits > file.size()) Refuse("truncated BMP pixel data");
  if (rle)
    CheckDeclaredSize(uint64_t(h.width) * uint64_t(h.height), file.size() - offBits, "BMP RLE");
  else if (offBits + stride * uint64_t(h.height) > file.size())
    Refuse("truncated BMP pixel data (the rows need " + std::to_string(stride * uint64_t(h.height)) +
           " bytes, the file holds " + std::to_string(file.size() - offBits) + ")");

  // The colour table: as many entries as declared, or the depth allows, or fit
  // before the pixels (files with short tables often say nothing of it).
  const size_t entrySize = h.core ? 3 : 4;
  uint32_t maxEntries = bits <= 8 ? (1u << bits) : 0;
  // A declared count of 0, or one above what the depth allows, means a full table: 16 entries at 4
  // bits.
  uint32_t entries = bits <= 8 ? (h.clrUsed != 0 && h.clrUsed < maxEntries ? h.clrUsed : maxEntries) : 0;
  if (offBits < h.tableStart) Refuse("BMP pixel data overlaps its header");
  // With the table at 54 and the pixels at 70, only 16 / 4 = 4 entries fit, even at 8 bits. The
  // check above keeps the difference from wrapping.
  entries = static_cast<uint32_t>(std::min<uint64_t>(entries, (offBits - h.tableStart) / entrySize));
  if (bits <= 8 && entries == 0) Refuse("BMP palette image has no colour table");
  if (h.tableStart + uint64_t(entries) * entrySize > file.size()) Refuse("truncated BMP colour table");

  uint16_t outBits = bits;
  std::optional<Channel> red, green, blue, alpha;
  if (bits == 2) outBits = 4;
  if (bits == 16 || fields) {
    // The 5-5-5 layout, used for 16-bit pixels that come without masks of their own.
    uint32_t m[4] = {0x7C00, 0x03E0, 0x001F, 0};
    if (fields) std::memcpy(m, h.masks, sizeof m);
    red.emplace(m[0]);
    green.emplace(m[1]);
    blue.emplace(m[2]);
    alpha.emplace(m[3]);
    // Only a non-zero alpha mask gives a 32-bit result; otherwise the pixels are written as
    // 24-bit.
    outBits = m[3] ? 32 : 24;
  }
  if (bits == 64) outBits = 32;

  const int32_t width = static_cast<int32_t>(h.width), height = static_cast<int32_t>(h.height);
  Dib dib = MakeDib(width, height, outBits, entries);
  // Offset 16 is biCompression; the tag is kept so that the picture still names its colour model.
  if (IsColorSpaceTag(c)) Put32(dib.bytes.data() + 16, c);
  uint8_t* table = dib.bytes.data() + 40;
  for (uint32_t i = 0; i < entries; ++i) {
    const uint8_t* e = file.data() + h.tableStart + i * entrySize;
    table[4 * i + 0] = e[0];
    table[4 * i + 1] = e[1];
    table[4 * i + 2] = e[2];
    // Three-byte entries have no fourth byte, so it is written as 0 to fit the 4-byte table.
    table[4 * i + 3] = h.core ? 0 : e[3];
  }
  Put32(dib.bytes.data() + 24, h.xPels);
  Put32(dib.bytes.data() + 28, h.yPels);

  if (rle) {
    if (!DecodeRle(file.data() + offBits, file.size() - offBits, c == kRle4, dib, entries))
      std::fprintf(stderr, "rastello: note: the BMP's RLE stream ends before the picture does; the rest is left at "
                           "colour index 0\n");
    return dib;
  }

  for (int32_t y = 0; y < height; ++y) {
    if ((y & 255) == 0) ReportIoProgress("decoding", double(y) / double(height));
    // The output is bottom-up: for a top-down file of 3 rows, output row 0 reads stored row 2.
    int64_t stored = h.topDown ? height - 1 - y : y;
    const uint8_t* in = file.data() + offBits + size_t(stored) * stride;
    uint8_t* out = dib.row(y);
    // Without channel masks and with the depth unchanged, the stored row already has the layout of
    // the output, padding included.
    if (!red && outBits == bits) {
      std::memcpy(out, in, size_t(stride));
    } else if (bits == 2) {
      for (int32_t x = 0; x < width; ++x) {
        uint8_t v = (in[x / 4] >> (6 - 2 * (x % 4))) & 3;
        // Pixels are ORed in, which relies on the row starting out as zeros.
        out[x / 2] = static_cast<uint8_t>(out[x / 2] | (x % 2 ? v : v << 4));
      }
    } else if (bits == 64) {
      for (int32_t x = 0; x < width; ++x) {
        const uint8_t* p = in + 8 * size_t(x);
        for (int k = 0; k < 3; ++k) out[4 * size_t(x) + size_t(k)] = LinearToSrgb(static_cast<int16_t>(Get16(p + 2 * k)));
        // Alpha is coverage, not light, so it is scaled linearly and skips the sRGB curve.
        double a = std::clamp(static_cast<int16_t>(Get16(p + 6)) / 8192.0, 0.0, 1.0);
        out[4 * size_t(x) + 3] = static_cast<uint8_t>(std::lround(a * 255));
      }
    } else {
      const size_t step = outBits / 8;
      for (int32_t x = 0; x < width; ++x) {
        uint32_t v = bits == 16 ? Get16(in + 2 * size_t(x)) : Get32(in + 4 * size_t(x));
        uint8_t* o = out + step * size_t(x);
        o[0] = blue->Of(v);
        o[1] = green->Of(v);
        o[2] = red->Of(v);
        if (step == 4) o[3] = alpha->Of(v);
      }
    }
  }
  // Runs on the finished rows, so 2-bit pixels are checked in their widened 4-bit form; RLE
  // pictures have returned already.
  if (outBits <= 8) CheckIndices(dib, entries);
  return dib;
}

// A packed DIB is a BMP file without its first 14 bytes, so only that header is added. The vector
// starts zeroed, which leaves the reserved bytes 6 to 9 at 0.
std::vector<uint8_t> EncodeBmp(const DibView& dib) {
  std::vector<uint8_t> file(14 + dib.size());
  file[0] = 'B';
  file[1] = 'M';
  Put32(file.data() + 2, static_cast<uint32_t>(file.size()));
  // The pixel offset counts from the start of the file, hence the extra 14.
  Put32(file.data() + 10, static_cast<uint32_t>(14 + dib.bitsOffset()));
  std::memcpy(file.data() + 14, dib.data(), dib.size());
  return file;
}

}  // namespace rastello
