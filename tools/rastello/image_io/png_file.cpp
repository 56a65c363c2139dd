#include "image_io/png_file.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "image_io/decode_limits.h"
#include "image_io/io_progress.h"

namespace rastello {

namespace {

struct ReadSource {
  const std::vector<uint8_t>* file;
  size_t offset;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t bytes) {
  auto* src = static_cast<ReadSource*>(png_get_io_ptr(png));
  if (bytes > src->file->size() - src->offset) png_error(png, "truncated PNG file");
  std::memcpy(out, src->file->data() + src->offset, bytes);
  src->offset += bytes;
}

void WriteToMemory(png_structp png, png_bytep data, png_size_t bytes) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + bytes);
}

void FlushNothing(png_structp) {}

[[noreturn]] void RaiseError(png_structp png, png_const_charp message) {
  auto* text = static_cast<std::string*>(png_get_error_ptr(png));
  *text = message;
  png_longjmp(png, 1);
}

// A warning about a chunk's size means libpng met a length it would not honour;
// the file is refused rather than read on with a guess. Other warnings concern
// chunks the tool ignores anyway.
void WarnOrFail(png_structp png, png_const_charp message) {
  std::string_view text(message);
  for (std::string_view fatal : {"too large", "length", "exceed", "memory", "truncat"})
    if (text.find(fatal) != std::string_view::npos) RaiseError(png, message);
}

// Every ancillary chunk the standard defines; none is needed for the pixels.
const png_byte kSkippedChunks[] =
    "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0pHYs\0sBIT\0sCAL\0sPLT\0sRGB\0"
    "sTER\0tEXt\0tIME\0tRNS\0zTXt\0acTL\0fcTL\0fdAT\0";
constexpr int kSkippedChunkCount = 22;

// Everything a decode owns lives here, outside the function that calls setjmp:
// libpng reports errors by longjmp, which runs no destructors in the frame it
// leaves, and objects of that frame changed after setjmp have no defined value.
struct PngDecoding {
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::string error;
  Dib dib;
  int depth = 0;
  int type = 0;
  int passes = 1;
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  uint32_t entries = 0;
  ~PngDecoding() {
    if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  }
};

void PrepareDib(const std::vector<uint8_t>& file, PngDecoding& d) {
  png_structp png = d.png;
  png_infop info = d.info;
  if (d.type == PNG_COLOR_TYPE_PALETTE) {
    png_colorp palette = nullptr;
    int count = 0;
    if (!png_get_PLTE(png, info, &palette, &count) || count == 0) png_error(png, "palette image without a palette");
    uint16_t bits = d.depth == 1 ? 1 : d.depth <= 4 ? 4 : 8;  // 2-bit rows are widened after reading
    d.entries = static_cast<uint32_t>(count);
    size_t stride = DibRowBytes(bits, d.width);
    CheckDeclaredSize(uint64_t(stride) * d.height, file.size(), "PNG");
    d.dib = MakeDib(static_cast<int32_t>(d.width), static_cast<int32_t>(d.height), bits, d.entries);
    for (int i = 0; i < count; ++i) {
      d.dib.bytes[40 + 4 * size_t(i) + 0] = palette[i].blue;
      d.dib.bytes[40 + 4 * size_t(i) + 1] = palette[i].green;
      d.dib.bytes[40 + 4 * size_t(i) + 2] = palette[i].red;
    }
    return;
  }
  if (d.depth == 16) png_set_strip_16(png);  // the high byte of each sample
  uint16_t bits;
  uint32_t entries = 0;
  if (d.type == PNG_COLOR_TYPE_GRAY || d.type == PNG_COLOR_TYPE_GRAY_ALPHA) {
    if (d.depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (d.type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_strip_alpha(png);
    bits = 8;
    entries = 256;
  } else {
    png_set_bgr(png);
    bits = d.type == PNG_COLOR_TYPE_RGB_ALPHA ? 32 : 24;
  }
  size_t stride = DibRowBytes(bits, d.width);
  CheckDeclaredSize(uint64_t(stride) * d.height, file.size(), "PNG");
  d.dib = MakeDib(static_cast<int32_t>(d.width), static_cast<int32_t>(d.height), bits, entries);
  for (uint32_t i = 0; i < entries; ++i) std::memset(d.dib.bytes.data() + 40 + 4 * size_t(i), int(i), 3);
}

// Reads the whole file into `d`; false (with d.error set) when libpng fails.
// ImageError and Interrupted thrown between rows leave through here; `d` frees
// libpng's state either way.
bool ReadPng(const std::vector<uint8_t>& file, PngDecoding& d) {
  d.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &d.error, RaiseError, WarnOrFail);
  d.info = d.png ? png_create_info_struct(d.png) : nullptr;
  if (!d.info) {
    d.error = "out of memory";
    return false;
  }
  ReadSource source{&file, 0};
  if (setjmp(png_jmpbuf(d.png))) return false;
  png_structp png = d.png;
  png_infop info = d.info;
  png_set_read_fn(png, &source, ReadFromMemory);
  png_set_user_limits(png, kMaxSide, kMaxSide);
  png_set_chunk_malloc_max(png, kMaxMetadataBytes);
  png_set_chunk_cache_max(png, 64);
  png_set_benign_errors(png, 0);
  png_set_crc_action(png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kSkippedChunks, kSkippedChunkCount);
  png_read_info(png, info);
  d.width = png_get_image_width(png, info);
  d.height = png_get_image_height(png, info);
  d.depth = png_get_bit_depth(png, info);
  d.type = png_get_color_type(png, info);
  if (int64_t(d.width) * int64_t(d.height) > kMaxPixels) png_error(png, "image too large");
  if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) d.passes = png_set_interlace_handling(png);
  PrepareDib(file, d);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) > d.dib.stride()) png_error(png, "unexpected row size");

  // Rows go straight into the DIB (PNG rows run top-down, DIB rows bottom-up);
  // the passes of an interlaced file refine the same rows.
  const double total = double(d.passes) * d.height;
  for (int pass = 0; pass < d.passes; ++pass) {
    for (png_uint_32 y = 0; y < d.height; ++y) {
      if ((y & 127) == 0) ReportIoProgress("decoding", (double(pass) * d.height + y) / total);
      png_read_row(png, d.dib.row(static_cast<int32_t>(d.height - 1 - y)), nullptr);
    }
  }
  png_read_end(png, nullptr);
  return true;
}

// 2-bit palette indices widened in place to 4 bits, from the end of each row
// backwards so that no index is overwritten before it is read.
void WidenTwoBitRows(Dib& dib) {
  const int32_t width = dib.width();
  for (int32_t y = 0; y < dib.height(); ++y) {
    uint8_t* row = dib.row(y);
    for (int32_t x = width - 1; x >= 0; --x) {
      uint8_t v = (row[x / 4] >> (6 - 2 * (x % 4))) & 3;
      uint8_t& out = row[x / 2];
      out = static_cast<uint8_t>(x % 2 ? (out & 0xF0) | v : (out & 0x0F) | (v << 4));
    }
    size_t used = (size_t(width) * 4 + 7) / 8;
    std::memset(row + used, 0, dib.stride() - used);
    if (width % 2) row[used - 1] &= 0xF0;
  }
}

void CheckPaletteIndices(const Dib& dib, uint32_t entries) {
  const uint16_t bits = dib.bitCount();
  if (entries >= (1u << bits)) return;
  const uint32_t perByte = 8u / bits;
  for (int32_t y = 0; y < dib.height(); ++y) {
    const uint8_t* row = dib.row(y);
    for (int32_t x = 0; x < dib.width(); ++x) {
      uint32_t shift = 8 - bits - (uint32_t(x) % perByte) * bits;
      uint32_t index = (row[uint32_t(x) / perByte] >> shift) & ((1u << bits) - 1);
      if (index >= entries)
        throw ImageError("PNG pixel uses palette index " + std::to_string(index) + " but the palette has " +
                         std::to_string(entries) + " entries");
    }
  }
}

}  // namespace

Dib DecodePng(const std::vector<uint8_t>& file) {
  if (file.size() < 8 || png_sig_cmp(file.data(), 0, 8) != 0) throw ImageError("not a PNG file (bad signature)");
  PngDecoding decoding;
  if (!ReadPng(file, decoding)) throw ImageError("cannot decode PNG: " + decoding.error);
  if (decoding.type == PNG_COLOR_TYPE_PALETTE) {
    if (decoding.depth == 2) WidenTwoBitRows(decoding.dib);
    CheckPaletteIndices(decoding.dib, decoding.entries);
  }
  return std::move(decoding.dib);
}

namespace {

struct PngEncoding {
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::string error;
  std::vector<uint8_t> out;
  std::vector<png_color> palette;
  ~PngEncoding() {
    if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
  }
};

bool WritePng(const DibView& dib, const CodecOptions& options, PngEncoding& e) {
  e.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &e.error, RaiseError, WarnOrFail);
  e.info = e.png ? png_create_info_struct(e.png) : nullptr;
  if (!e.info) {
    e.error = "out of memory";
    return false;
  }
  if (setjmp(png_jmpbuf(e.png))) return false;
  png_structp png = e.png;
  png_infop info = e.info;
  png_set_write_fn(png, &e.out, WriteToMemory, FlushNothing);
  png_set_compression_level(png, std::clamp(options.pngCompression, 0, 9));
  // Sub alone: one subtraction per byte, and on photographs within a few per
  // cent of trying every filter on every row, which costs several times more.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, options.pngCompression == 0 ? PNG_FILTER_NONE : PNG_FILTER_SUB);
  if (options.pngCompression <= 3) png_set_compression_strategy(png, Z_RLE);
  auto width = static_cast<png_uint_32>(dib.width());
  auto height = static_cast<png_uint_32>(dib.height());
  uint16_t bits = dib.bitCount();
  if (bits <= 8) {
    uint32_t entries = std::min<uint32_t>(dib.colorTableEntries(), 1u << bits);
    for (uint32_t i = 0; i < entries; ++i) {
      const uint8_t* c = dib.colorTable() + 4 * i;
      e.palette.push_back(png_color{c[2], c[1], c[0]});
    }
    png_set_IHDR(png, info, width, height, bits, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, e.palette.data(), static_cast<int>(e.palette.size()));
  } else {
    png_set_IHDR(png, info, width, height, 8, bits == 24 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  }
  png_write_info(png, info);
  if (bits > 8) png_set_bgr(png);
  for (png_uint_32 y = 0; y < height; ++y) {
    if ((y & 127) == 0) ReportIoProgress("encoding", double(y) / height);
    png_write_row(png, dib.row(static_cast<int32_t>(height - 1 - y)));
  }
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

std::vector<uint8_t> EncodePng(const DibView& dib, const CodecOptions& options) {
  if (dib.compression() != 0)
    throw ImageError("this image holds colour-space-converted pixels; only BMP keeps its tag (use a .bmp output)");
  uint16_t bits = dib.bitCount();
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
    throw ImageError("cannot write a " + std::to_string(bits) + "-bit image as PNG");
  PngEncoding encoding;
  if (!WritePng(dib, options, encoding)) throw ImageError("cannot encode PNG: " + encoding.error);
  return std::move(encoding.out);
}

}  // namespace rastello
