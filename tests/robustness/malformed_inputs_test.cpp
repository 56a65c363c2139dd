// Every export that takes a DIB, against a catalogue of bad handles, blocks and
// headers. For each pair the expected outcome is worked out here from the
// library's rules for that export (its check order, its codes, and the refusal
// of any image whose header promises more bytes than its block holds): either
// a refusal with an exact code in the export's own status word, or a result
// equal to what the same image gives in a block with spare bytes after it
// (filled with a pattern, so a read past what the header describes shows).
// Every case also checks that no block is leaked, every lock count is back to
// 0, the caller's block is unchanged (in-place filtering and a merge target
// aside) and the status word the export does not report in is untouched.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "export_calls.h"

namespace robust {
namespace {

constexpr uint64_t kMaxBlock = uint64_t{1} << 20;  // the largest block a case makes
constexpr size_t kSlack = 64;                       // spare bytes of the reference block
constexpr uint8_t kSlackByte = 0xA5;

// ---- The header fields a case sets, read and written at their offsets -----------

uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
uint16_t Get16(const std::vector<uint8_t>& b, size_t at) {
  uint16_t v;
  std::memcpy(&v, b.data() + at, 2);
  return v;
}
void Set32(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }
void Set16(std::vector<uint8_t>& b, size_t at, uint16_t v) { std::memcpy(b.data() + at, &v, 2); }

struct Fields {
  uint32_t biSize;
  int32_t width, height;
  uint16_t bits;
  uint32_t compression, sizeImage, clrUsed;
};

Fields ReadFields(const std::vector<uint8_t>& b) {
  return Fields{Get32(b, 0), static_cast<int32_t>(Get32(b, 4)), static_cast<int32_t>(Get32(b, 8)),
                Get16(b, 14), Get32(b, 16), Get32(b, 20), Get32(b, 32)};
}
void WriteFields(std::vector<uint8_t>& b, const Fields& f) {
  Set32(b, 0, f.biSize);
  Set32(b, 4, static_cast<uint32_t>(f.width));
  Set32(b, 8, static_cast<uint32_t>(f.height));
  Set16(b, 14, f.bits);
  Set32(b, 16, f.compression);
  Set32(b, 20, f.sizeImage);
  Set32(b, 32, f.clrUsed);
}

uint64_t DepthEntries(uint32_t bits) { return bits == 1 ? 2 : bits == 4 ? 16 : bits == 8 ? 256 : 0; }
// ((bits × width + 31) / 32) × 4 with C++'s truncating division, as the library
// computes it (negative widths give 0 or a negative stride).
int64_t RowStride(int64_t bits, int64_t width) { return (bits * width + 31) / 32 * 4; }
uint64_t Magnitude(int32_t v) { return v < 0 ? uint64_t(-int64_t{v}) : uint64_t(v); }

// The library's general reading of a header: the colour table from biClrUsed
// (40-byte header) or the depth, RGBQUADs after a 40-byte header and RGBTRIPLEs
// after any other, whose bit count sits at byte 10.
uint64_t TableBytes(const std::vector<uint8_t>& b) {
  const uint32_t biSize = Get32(b, 0);
  if (biSize == 40) {
    const uint32_t used = Get32(b, 32);
    return (used != 0 ? uint64_t{used} : DepthEntries(Get16(b, 14))) * 4;
  }
  return DepthEntries(Get16(b, 10)) * 3;
}

// What an export's checks see of the block under test.
struct Facts {
  bool isNull = false;
  bool lockable = false;    // a live block of at least one byte
  uint64_t size = 0;
  bool hasHeader = false;   // at least 40 bytes
  bool describable = false;  // a header whose colour table can be measured in 32 bits
  Fields f{};
  uint16_t coreBits = 0;
  uint64_t tableBytes = 0;
  uint64_t bitsOffset = 0;

  bool Fits(uint64_t offset, int64_t stride, int64_t rows) const {
    if (stride < 0 || rows < 0) return false;
    const unsigned __int128 end = (unsigned __int128)offset + (unsigned __int128)uint64_t(stride) * uint64_t(rows);
    return end <= size;
  }
};

// ---- The cases ----------------------------------------------------------------

enum class HandleKind { kBlock, kNull, kFreed, kForeign };

struct Shape {
  HandleKind kind = HandleKind::kBlock;
  std::vector<uint8_t> bytes;
};

struct MalformedCase {
  std::string name;
  std::function<Shape(Base, uint32_t seed)> make;
};

Facts FactsOf(const Shape& s) {
  Facts facts;
  facts.isNull = s.kind == HandleKind::kNull;
  if (s.kind != HandleKind::kBlock) return facts;
  facts.size = s.bytes.size();
  facts.lockable = facts.size > 0;
  facts.hasHeader = facts.size >= 40;
  if (!facts.hasHeader) return facts;
  facts.f = ReadFields(s.bytes);
  facts.coreBits = Get16(s.bytes, 10);
  facts.tableBytes = TableBytes(s.bytes);
  facts.describable = facts.tableBytes <= UINT32_MAX;
  facts.bitsOffset = 40 + facts.tableBytes;
  return facts;
}

// The bytes the library's general reading says a header needs: header, colour
// table, |height| rows of its stride (none for a stride of 0 or below).
unsigned __int128 GeneralBytes(const std::vector<uint8_t>& b) {
  const Fields f = ReadFields(b);
  const int64_t stride = RowStride(f.bits, f.width);
  const uint64_t rows = Magnitude(f.height);
  return (unsigned __int128)40 + TableBytes(b) + (unsigned __int128)(stride > 0 ? uint64_t(stride) : 0) * rows;
}

// Grows or shrinks `b` to `size` bytes; new bytes are seeded noise.
void Resize(std::vector<uint8_t>& b, uint64_t size, uint32_t seed) {
  const size_t old = b.size();
  b.resize(size_t(size));
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = old; i < b.size(); ++i) {
    x = x * 1664525u + 1013904223u;
    b[i] = static_cast<uint8_t>(x >> 24);
  }
}

enum class Size {
  kKeep,   // the base image's block, plus `delta`
  kExact,  // what the changed header needs, plus `delta` (at most kMaxBlock)
};

// A case that changes header fields. With `recountImage` the stated pixel-area
// size follows the new geometry (0 when it does not fit 32 bits), as a careful
// writer would set it.
MalformedCase HeaderCase(std::string name, std::function<void(Fields&)> change, Size size,
                         bool recountImage = false, int64_t delta = 0) {
  return {std::move(name), [=](Base base, uint32_t seed) {
            Shape s;
            s.bytes = BaseImageBytes(base, seed);
            const uint64_t baseSize = s.bytes.size();
            Fields f = ReadFields(s.bytes);
            change(f);
            if (recountImage) {
              const int64_t stride = RowStride(f.bits, f.width);
              const unsigned __int128 image = (unsigned __int128)(stride > 0 ? uint64_t(stride) : 0) * Magnitude(f.height);
              f.sizeImage = image <= UINT32_MAX ? uint32_t(image) : 0;
            }
            WriteFields(s.bytes, f);
            unsigned __int128 target = size == Size::kKeep ? baseSize : GeneralBytes(s.bytes);
            target = (unsigned __int128)((__int128)target + delta);
            Resize(s.bytes, target > kMaxBlock ? kMaxBlock : uint64_t(target), seed);
            return s;
          }};
}

std::vector<MalformedCase> Catalogue() {
  std::vector<MalformedCase> cases;
  cases.push_back({"null handle", [](Base, uint32_t) { return Shape{HandleKind::kNull, {}}; }});
#ifndef _WIN32
  // Windows' own GlobalLock takes any pointer for a fixed block and hands a freed
  // handle's value to the next block allocated, so neither a pointer that is no
  // handle nor a freed handle can be told apart there; the library's own block
  // layer tells both.
  cases.push_back({"freed handle", [](Base, uint32_t) { return Shape{HandleKind::kFreed, {}}; }});
  cases.push_back({"pointer that is no handle", [](Base, uint32_t) { return Shape{HandleKind::kForeign, {}}; }});
#endif
  for (size_t n : {0, 1, 39})
    cases.push_back({"block of " + std::to_string(n) + " bytes", [n](Base base, uint32_t seed) {
                       Shape s{HandleKind::kBlock, BaseImageBytes(base, seed)};
                       s.bytes.resize(n);
                       return s;
                     }});
  for (uint32_t biSize : {0u, 12u, 41u, 124u, 0xFFFFFFFFu})
    cases.push_back(HeaderCase("biSize " + std::to_string(biSize), [biSize](Fields& f) { f.biSize = biSize; },
                               Size::kKeep));
  for (int32_t w : {0, -1, INT_MIN, 0x10003, 10924, 21846})
    cases.push_back(HeaderCase("width " + std::to_string(w), [w](Fields& f) { f.width = w; }, Size::kExact, true));
  for (int32_t h : {-1, INT_MIN, 32765})
    cases.push_back(HeaderCase("height " + std::to_string(h), [h](Fields& f) { f.height = h; }, Size::kExact, true));
  for (uint16_t bits : {0, 1, 2, 4, 8, 16, 24, 32, 33})
    cases.push_back(HeaderCase("biBitCount " + std::to_string(bits), [bits](Fields& f) { f.bits = bits; },
                               Size::kExact, true));
  for (uint32_t c : {1u, 2u, 3u, 10u, 11u, 12u, 13u, 14u, 15u, 16u, 17u})
    cases.push_back(HeaderCase("biCompression " + std::to_string(c), [c](Fields& f) { f.compression = c; },
                               Size::kKeep));
  for (uint32_t used : {17u, 257u, 1u << 30, 0xFFFFFFFFu})
    cases.push_back(HeaderCase("biClrUsed " + std::to_string(used), [used](Fields& f) { f.clrUsed = used; },
                               Size::kExact));
  cases.push_back(HeaderCase("biSizeImage one below the rows", [](Fields& f) { f.sizeImage -= 1; }, Size::kKeep));
  cases.push_back(HeaderCase("biSizeImage one above the rows", [](Fields& f) { f.sizeImage += 1; }, Size::kKeep));
  cases.push_back(HeaderCase("last byte missing", [](Fields&) {}, Size::kKeep, false, -1));
  cases.push_back({"last row missing", [](Base base, uint32_t seed) {
                     Shape s{HandleKind::kBlock, BaseImageBytes(base, seed)};
                     const Fields f = ReadFields(s.bytes);
                     s.bytes.resize(s.bytes.size() - size_t(RowStride(f.bits, f.width)));
                     return s;
                   }});
  cases.push_back(HeaderCase("16 spare bytes after the rows", [](Fields&) {}, Size::kKeep, false, 16));
  // Rows of 0x10003 pixels (196620 bytes at 24 bits), just enough of them for
  // the rows to pass 2^32 bytes.
  const auto aboveFourGiB = [](Fields& f) {
    f.width = 0x10003;
    f.height = static_cast<int32_t>((uint64_t{1} << 32) / uint64_t(RowStride(f.bits, f.width)) + 1);
  };
  cases.push_back(HeaderCase("stride x height above 2^32", aboveFourGiB, Size::kExact, true));
  cases.push_back(HeaderCase("stride x height above 2^32, biSizeImage its low 32 bits",
                             [aboveFourGiB](Fields& f) {
                               aboveFourGiB(f);
                               const uint64_t image = uint64_t(RowStride(f.bits, f.width)) * uint64_t(f.height);
                               f.sizeImage = static_cast<uint32_t>(image);
                             },
                             Size::kExact));
  return cases;
}

// ---- The expectation model ----------------------------------------------------

struct Expectation {
  enum What { kRefuse, kAccept, kSameHandle } what;
  uint32_t code = 0;  // for a refusal, the code in the export's status word
};
Expectation Refuse(uint32_t code) { return {Expectation::kRefuse, code}; }
constexpr Expectation kAccept{Expectation::kAccept, 0};
constexpr Expectation kSameHandle{Expectation::kSameHandle, 0};

bool TagMatches(uint32_t id, uint32_t tag) { return id == 1 ? tag == 0 : id >= 2 && id <= 9 && tag == id + 8; }
int64_t Stride24(int64_t w) { return (3 * w + 3) / 4 * 4; }
int64_t Stride8(int64_t w) { return (w + 3) / 4 * 4; }
bool Uncompressed(uint32_t c) { return c == 0 || (c >= 10 && c <= 17); }

Expectation ConvertDibModel(const ExportCall& call, const Facts& x) {
  const Fields& f = x.f;
  if (!x.lockable) return Refuse(0);
  if (!x.describable) return Refuse(4);
  if (f.bits != 24 && f.bits != 32 && call.fromId != 4) return Refuse(0);
  if (!TagMatches(call.fromId, f.compression)) return Refuse(2);
  if (call.fromId == call.toId) return kSameHandle;
  // Top-down rows and 32-bit images other than CMYK are refused.
  if (f.width < 0 || f.height < 0 || (f.bits == 32 && call.fromId != 4)) return Refuse(4);
  const int64_t srcStride = call.fromId == 4 ? 4 * int64_t{f.width} : Stride24(f.width);
  if (!x.Fits(x.bitsOffset, srcStride, f.height)) return Refuse(4);
  // A new 24- or 32-bit result keeps the source's header fields, so a colour
  // table the source announces would leave no room for its rows.
  const uint64_t resultTable = f.biSize == 40 ? uint64_t{f.clrUsed} * 4 : DepthEntries(x.coreBits) * 3;
  const bool quad = call.toId == 4 || call.toId == 10;
  if (call.fromId == 4) {
    if (uint64_t(Stride24(f.width)) * uint64_t(f.height) > UINT32_MAX) return Refuse(0);
    return resultTable ? Refuse(4) : kAccept;
  }
  if (quad) {
    if (4 * uint64_t(f.width) * uint64_t(f.height) > UINT32_MAX) return Refuse(3);
    return resultTable ? Refuse(4) : kAccept;
  }
  return kAccept;
}

Expectation SplitModel(const ExportCall& call, const Facts& x) {
  const Fields& f = x.f;
  if (x.isNull) return Refuse(4);
  if (!x.lockable || !x.hasHeader || f.compression != 0) return Refuse(2);
  if (!x.describable) return Refuse(4);
  if (f.bits != 24 && f.bits != 32) return Refuse(0);
  if (f.bits == 32 && call.spaceId != 1) return Refuse(4);
  const int64_t stride = f.bits == 32 ? 4 * int64_t{f.width} : Stride24(f.width);
  if (f.width < 0 || f.height < 0 || !x.Fits(x.bitsOffset, stride, f.height)) return Refuse(4);
  if (call.spaceId != 1) {
    ExportCall conversion = call;
    conversion.fromId = 1;
    conversion.toId = call.spaceId;
    if (ConvertDibModel(conversion, x).what != Expectation::kAccept) return Refuse(8);
  }
  if (int64_t{f.height} * Stride8(f.width) > int64_t{UINT32_MAX} - 1064) return Refuse(4);
  return kAccept;
}

// The other channels are 5 x 3 8-bit images and the target a 5 x 3 24-bit one.
Expectation MergeModel(const ExportCall& call, const Facts& x) {
  const Fields& f = x.f;
  if (call.position < 4) {
    if (x.isNull) return Refuse(4);
    if (!x.lockable || !x.hasHeader || f.compression != 0) return Refuse(2);
    if (!x.describable || f.bits != 8 || f.width != 5 || f.height != 3) return Refuse(0);
    return x.Fits(x.bitsOffset, Stride8(5), 3) ? kAccept : Refuse(4);
  }
  if (!x.lockable) return Refuse(0);
  if (!x.describable) return Refuse(4);
  if (f.bits != 24 || f.width < 5 || f.height < 3 || !x.Fits(x.bitsOffset, Stride24(f.width), f.height))
    return Refuse(4);
  return kAccept;
}

Expectation BrightnessModel(const Facts& x) {
  const Fields& f = x.f;
  if (x.isNull) return Refuse(8);
  if (!x.lockable) return Refuse(17);
  if (!x.describable || f.biSize != 40) return Refuse(8);
  if (f.compression != 0) return Refuse(18);
  const bool table = f.bits == 4 || f.bits == 8;
  if (!table && f.bits != 24) return Refuse(13);
  if (f.width == 0 || f.height == 0) return Refuse(19);
  // The rows are what is read: none for a negative width, bottom-up only at 24
  // bits, |height| of them (inside the block) for a palette image. The pixel
  // area copied is biSizeImage, but never less than the rows.
  if (f.width < 0 || (f.height < 0 && !table)) return Refuse(8);
  const int64_t stride = RowStride(f.bits, f.width);
  const uint64_t rows = Magnitude(f.height);
  if (!x.Fits(x.bitsOffset, stride, int64_t(rows))) return Refuse(8);
  const uint64_t area = std::max<uint64_t>(f.sizeImage, uint64_t(stride) * rows);
  return x.bitsOffset + area <= x.size ? kAccept : Refuse(8);
}

Expectation PixelAdjustModel(const Facts& x) {
  const Fields& f = x.f;
  if (x.isNull) return Refuse(4);
  if (!x.lockable) return Refuse(0);
  if (!x.describable) return Refuse(4);
  if (f.bits != 24) return Refuse(0);
  // Rows are walked bottom-up; a stated biSizeImage is not read.
  if (f.width < 0 || f.height < 0) return Refuse(4);
  if (f.width > 0 && f.height > 0 && !x.Fits(x.bitsOffset, (3 * (int64_t{f.width} + 1)) / 4 * 4, f.height))
    return Refuse(4);
  return kAccept;
}

Expectation ConvolutionModel(const Facts& x) {
  const Fields& f = x.f;
  if (x.isNull) return Refuse(8);
  if (!x.lockable) return Refuse(17);
  if (!x.describable || f.biSize != 40) return Refuse(8);
  if (f.compression != 0) return Refuse(18);
  if (f.bits != 24) return Refuse(13);
  if ((uint32_t(f.width) & 0xFFFF) == 0 || (uint32_t(f.height) & 0xFFFF) == 0) return Refuse(19);
  if (f.width < 0) return Refuse(8);
  // Rows right after the 40-byte header, top-down ones included.
  if (!x.Fits(40, RowStride(24, f.width), int64_t(Magnitude(f.height)))) return Refuse(8);
  return kAccept;
}

Expectation DitherModel(const ExportCall& call, const Facts& x) {
  const Fields& f = x.f;
  if (x.isNull) return Refuse(8);
  if (!x.lockable) return Refuse(17);
  if (!x.describable) return Refuse(8);
  if (call.bits >= int{f.bits}) return Refuse(20);
  if (f.bits != 4 && f.bits != 8 && f.bits != 24) return Refuse(20);
  // The frame reads a complete table right after a 40-byte header and the rows
  // after it, bottom-up and uncompressed.
  if (f.biSize != 40 || !Uncompressed(f.compression) || f.height < 0) return Refuse(8);
  const uint64_t entries = DepthEntries(f.bits);
  if (f.clrUsed != 0 && f.clrUsed != entries) return Refuse(8);
  const uint64_t rowsOffset = 40 + 4 * entries;
  if (x.size < rowsOffset || !x.Fits(rowsOffset, RowStride(f.bits, f.width), f.height)) return Refuse(8);
  // Working blocks of 0 bytes cannot be locked: width 0 (or a width whose
  // stride truncates to 0) and height 0 fail as an allocation.
  const int64_t w = f.width;
  const int64_t planeWidth = f.bits == 4 ? (4 * w + 31) / 32 * 8 : (8 * w + 31) / 32 * 4;
  const int64_t outputStride = call.bits == 8 ? (8 * w + 31) / 32 * 4 : (w + 31) / 32 * 4;
  if (planeWidth <= 0 || outputStride * f.height <= 0) return Refuse(1);
  return kAccept;
}

Expectation OrderedModel(const Facts& x) {
  const Fields& f = x.f;
  if (!x.lockable || !x.describable || f.bits != 8) return Refuse(0);
  if (f.biSize != 40 || !Uncompressed(f.compression) || f.height < 0) return Refuse(0);
  if (!x.Fits(x.bitsOffset, RowStride(8, f.width), f.height)) return Refuse(0);
  return kAccept;
}

Expectation Expect(const ExportCall& call, const Facts& x) {
  switch (call.family) {
    case Family::kConvertDib: return ConvertDibModel(call, x);
    case Family::kSplit: return SplitModel(call, x);
    case Family::kMerge: return MergeModel(call, x);
    case Family::kBrightness: return BrightnessModel(x);
    case Family::kPixelAdjust: return PixelAdjustModel(x);
    case Family::kConvolution: return ConvolutionModel(x);
    case Family::kDither: return DitherModel(call, x);
    case Family::kOrdered: return OrderedModel(x);
  }
  return Refuse(0);
}

// ---- Running one case -----------------------------------------------------------

// Whether the export may change the block under test: in-place filtering and
// a merge target, when they succeed.
bool WritesItsInput(const ExportCall& call) {
  return (call.family == Family::kConvolution && !call.createNew) ||
         (call.family == Family::kMerge && call.position == 4);
}

// The status word the export does not report in must keep its sentinel.
void ExpectOtherWordsUntouched(const ExportCall& call, const CallResult& r) {
  if (call.word != StatusWord::kColor) {
    EXPECT_EQ(r.colorWord, kColorSentinel) << "lastColorError was touched";
  }
  if (call.word != StatusWord::kFilter) {
    EXPECT_EQ(r.filterWord, kFilterSentinel) << "lastFilterError was touched";
  }
}

// Whether a block with a 40-byte header holds the colour table and |height|
// rows that the header describes; other header sizes are not judged.
bool HoldsWhatItsHeaderSays(const std::vector<uint8_t>& b) {
  if (b.size() < 40) return false;
  const Fields f = ReadFields(b);
  if (f.biSize != 40) return true;
  if (f.width < 0) return false;
  return GeneralBytes(b) <= b.size();
}

// The size of a new convolution result: the stated pixel area when the block
// could have held it (never less than the rows), else just the rows.
uint64_t NewConvolutionBytes(const Facts& x) {
  const uint64_t rows = uint64_t(RowStride(24, x.f.width)) * Magnitude(x.f.height);
  const uint64_t area = x.f.sizeImage <= x.size - 40 ? std::max<uint64_t>(x.f.sizeImage, rows) : rows;
  return 40 + area;
}

// Outputs equal, but for spare bytes that a copy of the whole block carries, or,
// with `zeroTail`, for a longer zero-filled pixel area the larger block's stated
// size earns it.
void ExpectSameOutputs(const std::vector<std::vector<uint8_t>>& got,
                       const std::vector<std::vector<uint8_t>>& reference, bool zeroTail) {
  ASSERT_EQ(got.size(), reference.size());
  for (size_t k = 0; k < got.size(); ++k) {
    SCOPED_TRACE("output " + std::to_string(k));
    const auto& a = got[k];
    const auto& b = reference[k];
    if (a.size() == b.size()) {
      EXPECT_TRUE(a == b) << "the result differs from the same image in a larger block";
      continue;
    }
    if (zeroTail) {
      ASSERT_GT(b.size(), a.size()) << "result sizes " << a.size() << " and " << b.size();
    } else {
      ASSERT_EQ(b.size(), a.size() + kSlack) << "result sizes " << a.size() << " and " << b.size();
    }
    EXPECT_TRUE(std::equal(a.begin(), a.end(), b.begin())) << "the result differs from the same image in a larger block";
    const uint8_t tailByte = zeroTail ? 0 : kSlackByte;
    EXPECT_TRUE(std::all_of(b.begin() + static_cast<ptrdiff_t>(a.size()), b.end(),
                            [tailByte](uint8_t v) { return v == tailByte; }));
  }
}

struct Tally {
  int run = 0;
  int passed = 0;
};
Tally g_total;

// Runs the export on the shape; returns what it produced (for accepted cases).
struct Run {
  CallResult result;
  std::vector<std::vector<uint8_t>> outputs;
};

class MalformedInputs : public ::testing::TestWithParam<size_t> {};

TEST_P(MalformedInputs, RefusedWithTheDocumentedCodeOrProcessedAsTheSameImage) {
  ExportTable table;
  const ExportCall& call = table.calls()[GetParam()];
  Tally tally;
  uint32_t seed = 1;
  for (const MalformedCase& c : Catalogue()) {
    SCOPED_TRACE(call.name + ", " + c.name);
    const int failuresBefore = ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
    ++tally.run;
    table.ResetCompanions();
    const Shape shape = c.make(call.base, seed++);
    const Facts facts = FactsOf(shape);
    const Expectation expected = Expect(call, facts);

    // The block under test, made before the count of live blocks is taken.
    HGLOBAL block = nullptr;
    int foreign[16] = {};
    switch (shape.kind) {
      case HandleKind::kNull: break;
      case HandleKind::kForeign: block = foreign; break;
      case HandleKind::kFreed:
        block = BlockOf(BaseImageBytes(call.base, seed));
        GlobalFree(block);
        break;
      case HandleKind::kBlock: block = BlockOf(shape.bytes); break;
    }
    const size_t live = RxLiveBlockCount();
    CallResult r = call.invoke(block);
    const HGLOBAL mergeTarget = table.MergeTarget(call, block);
    ExpectOtherWordsUntouched(call, r);

    if (expected.what == Expectation::kRefuse) {
      EXPECT_FALSE(r.succeeded()) << "accepted; expected code " << expected.code;
      if (call.word != StatusWord::kNone) {
        EXPECT_EQ(r.status, expected.code);
      }
      FreeOutputs(r, block);
    } else if (expected.what == Expectation::kSameHandle) {
      EXPECT_EQ(r.result, block) << "status " << r.status;
      EXPECT_EQ(r.status, 0u);
    } else {
      EXPECT_TRUE(r.succeeded()) << "refused with status " << r.status;
      if (call.word != StatusWord::kNone) {
        EXPECT_EQ(r.status, 0u);
      }
      if (r.succeeded()) {
        const auto outputs = CollectOutputs(r, block, mergeTarget);
        const bool newConvolution = call.family == Family::kConvolution && call.createNew;
        if (newConvolution) {
          EXPECT_EQ(outputs.at(0).size(), NewConvolutionBytes(facts)) << "the new block is not sized from the rows";
        }
        // What the library hands back must hold what its header describes,
        // as the caller's block did.
        if (HoldsWhatItsHeaderSays(shape.bytes)) {
          for (const auto& out : outputs) EXPECT_TRUE(HoldsWhatItsHeaderSays(out)) << "a result promises more than it holds";
        }
        // The same image with spare bytes after it, in a fresh block.
        std::vector<uint8_t> larger = shape.bytes;
        larger.resize(larger.size() + kSlack, kSlackByte);
        const Facts largerFacts = FactsOf(Shape{HandleKind::kBlock, larger});
        EXPECT_EQ(Expect(call, largerFacts).what, Expectation::kAccept);
        table.ResetCompanions();
        HGLOBAL reference = BlockOf(larger);
        CallResult rr = call.invoke(reference);
        ASSERT_TRUE(rr.succeeded()) << "the larger block was refused with " << rr.status;
        const auto referenceOutputs = CollectOutputs(rr, reference, table.MergeTarget(call, reference));
        GlobalFree(reference);
        ExpectSameOutputs(outputs, referenceOutputs, newConvolution);
      }
      FreeOutputs(r, block);
    }

    if (shape.kind == HandleKind::kBlock) {
      EXPECT_EQ(GlobalFlags(block) & GMEM_LOCKCOUNT, 0u) << "the block was left locked";
      const bool mayChange = expected.what == Expectation::kAccept && WritesItsInput(call);
      if (!mayChange) {
        EXPECT_TRUE(BytesOf(block) == shape.bytes) << "the caller's block was changed";
      }
      if (expected.what != Expectation::kSameHandle) GlobalFree(block);
    }
    if (expected.what == Expectation::kSameHandle && block != nullptr) GlobalFree(block);
    for (HGLOBAL companion : table.companions())
      EXPECT_EQ(GlobalFlags(companion) & GMEM_LOCKCOUNT, 0u) << "a companion block was left locked";
    EXPECT_EQ(RxLiveBlockCount(), live - (shape.kind == HandleKind::kBlock ? 1 : 0)) << "a block was leaked";

    if (::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count() == failuresBefore)
      ++tally.passed;
  }
  RecordProperty("cases", tally.run);
  RecordProperty("passed", tally.passed);
  std::printf("[ cases    ] %s: %d of %d cases passed\n", call.name.c_str(), tally.passed, tally.run);
  g_total.run += tally.run;
  g_total.passed += tally.passed;
}

const std::vector<std::string>& CallNames() {
  static const std::vector<std::string> names = ExportTable::CallNames();
  return names;
}

std::string NameOf(const ::testing::TestParamInfo<size_t>& info) {
  std::string name;
  for (char ch : CallNames()[info.param]) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(EveryExport, MalformedInputs, ::testing::Range(size_t{0}, CallNames().size()),
                         NameOf);

// Prints the whole table's figures at the end, for the record.
class TotalReport : public ::testing::Environment {
 public:
  void TearDown() override {
    std::printf("[ cases    ] malformed-input table: %d of %d cases passed\n", g_total.passed, g_total.run);
  }
};
const auto* const kReport = ::testing::AddGlobalTestEnvironment(new TotalReport);

}  // namespace
}  // namespace robust
