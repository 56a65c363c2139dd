// The packed-DIB model: header fields, colour table, row layout, colour-space tag,
// and the small shared routines that measure, copy, allocate and address DIBs.
// None of these record a status code; the operations that call them do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "frame/dib_geometry.h"
#include "frame/dib_pixels.h"
#include "platform/os.h"

namespace rx::dib {

inline constexpr uint32_t kUntagged = 0;         // biCompression of plain RGB
inline constexpr uint32_t kNoTag = 0xFFFFFFFFu;  // GetDibColorTag of an unreadable block

// The BITMAPINFOHEADER fields, read from and written to a block byte by byte (the
// header need not be aligned).
struct Header {
  uint32_t biSize = 0;
  int32_t biWidth = 0;
  int32_t biHeight = 0;
  uint16_t biPlanes = 0;
  uint16_t biBitCount = 0;
  uint32_t biCompression = 0;
  uint32_t biSizeImage = 0;
  int32_t biXPelsPerMeter = 0;
  int32_t biYPelsPerMeter = 0;
  uint32_t biClrUsed = 0;
  uint32_t biClrImportant = 0;
};
// Both need 40 readable (writable) bytes at `block`.
Header ReadHeader(const uint8_t* block);
void WriteHeader(uint8_t* block, const Header& header);

// Colour table of a locked header: biClrUsed when biSize is 40 and it is non-zero,
// else 2 / 16 / 256 for 1 / 4 / 8 bits, else 0. Any biSize other than 40 is read
// as a BITMAPCOREHEADER (bcBitCount at byte 10, 3-byte entries).
// Needs 40 readable bytes (12 for a core header).
uint32_t ColorTableEntries(const uint8_t* header);
uint32_t ColorTableBytes(const uint8_t* header);
// Block start + 40 + ColorTableBytes: where the operations find the pixel rows.
uint8_t* DibBits(uint8_t* header);

// A new movable block holding a byte copy of `block`, or null, also when either
// lock fails (a copy that could not be filled is freed, not handed back as zeros).
os::Handle DuplicateDib(os::Handle block);
// A new zero-filled 32-bit (24-bit) block: the source's 40-byte header with
// biBitCount, biCompression 0 and biSizeImage set, then the pixel rows. Null on
// any failure; the source header is not changed.
os::Handle AllocDib32Like(os::Handle source);
os::Handle AllocDib24Like(os::Handle source);
// biCompression of the block, or kNoTag for a null or unlockable handle.
uint32_t GetDibColorTag(os::Handle block);
// Whether the colour-space tag belongs to the ColorSpaceId (ids 1..9; never 10).
bool ColorTagMatches(int32_t id, uint32_t tag);

// The per-pixel routines (GetPixelRGB, PutPixelRGB and the byte-index stores) are
// inline, in frame/dib_pixels.h, included above: operations call them per pixel.

// ---- The checked description of a locked DIB ------------------------------------
// Callers hand in blocks whose headers may disagree with the block. Every
// operation describes its locked source with DescribeDib and asks RowsFit before
// touching pixels; an image that fits its block is then processed exactly as the
// unchecked routines above would.
struct Layout {
  uint8_t* block = nullptr;
  uint64_t blockBytes = 0;  // GlobalSize: what the block really holds
  Header header;
  uint32_t colorTableEntries = 0;
  uint32_t colorTableBytes = 0;
  uint64_t bitsOffset = 0;  // 40 + colorTableBytes: DibBits relative to the block

  uint8_t* bits() const { return block + bitsOffset; }
  // Whether bytes [offset, offset + bytes) lie inside the block (64-bit, no wrap).
  bool Holds(uint64_t offset, uint64_t bytes) const;
  // Whether `rows` rows of `stride` bytes starting at `offset` lie inside the
  // block. False for negative rows or stride and for products beyond 64 bits.
  bool RowsFit(uint64_t offset, int64_t stride, int64_t rows) const;
};

// Describes a locked block of `blockBytes` bytes. Empty when the block cannot
// hold the 40-byte header (or, for a core header, its colour table fields).
std::optional<Layout> DescribeDib(uint8_t* block, uint64_t blockBytes);

}  // namespace rx::dib
