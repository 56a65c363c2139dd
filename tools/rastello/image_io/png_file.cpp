#include "image_io/png_file.h"

#include <png.h>

#include <cstring>
#include <string>

namespace rastello {

namespace {

struct ReadSource {
  const std::vector<uint8_t>* file;
  size_t offset;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t bytes) {
  auto* src = static_cast<ReadSource*>(png_get_io_ptr(png));
  if (src->offset + bytes > src->file->size()) png_error(png, "truncated PNG file");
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

void IgnoreWarning(png_structp, png_const_charp) {}


// Everything a decode owns lives here, outside the function that calls setjmp:
// libpng reports errors by longjmp, which runs no destructors in the frame it
// leaves, and objects of that frame changed after setjmp have no defined value.
struct PngDecoding {
  std::string error;
  Dib dib;
  std::vector<uint8_t> pixels;
  std::vector<png_bytep> rows;
  int depth = 0;
  int type = 0;
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  uint16_t bits = 0;
  uint32_t entries = 0;
};

// Reads the whole file into `d`; false (with d.error set) when libpng fails.
bool ReadPng(const std::vector<uint8_t>& file, PngDecoding& d) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &d.error, RaiseError, IgnoreWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    d.error = "out of memory";
    return false;
  }
  ReadSource source{&file, 0};
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &source, ReadFromMemory);
  png_set_user_limits(png, kMaxSide, kMaxSide);
  png_read_info(png, info);
  d.width = png_get_image_width(png, info);
  d.height = png_get_image_height(png, info);
  d.depth = png_get_bit_depth(png, info);
  d.type = png_get_color_type(png, info);
  if (int64_t(d.width) * int64_t(d.height) > kMaxPixels) png_error(png, "image too large");
  if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) png_set_interlace_handling(png);

  if (d.type == PNG_COLOR_TYPE_PALETTE) {
    png_colorp palette = nullptr;
    int count = 0;
    png_get_PLTE(png, info, &palette, &count);
    if (d.depth == 2) png_set_packing(png);  // 2-bit indices become bytes, then 4-bit below
    d.bits = d.depth == 1 ? 1 : d.depth <= 4 ? 4 : 8;
    d.entries = static_cast<uint32_t>(count);
    d.dib = MakeDib(static_cast<int32_t>(d.width), static_cast<int32_t>(d.height), d.bits, d.entries);
    for (int i = 0; i < count; ++i) {
      d.dib.bytes[40 + 4 * size_t(i) + 0] = palette[i].blue;
      d.dib.bytes[40 + 4 * size_t(i) + 1] = palette[i].green;
      d.dib.bytes[40 + 4 * size_t(i) + 2] = palette[i].red;
    }
  } else if (d.type == PNG_COLOR_TYPE_GRAY || d.type == PNG_COLOR_TYPE_GRAY_ALPHA) {
    if (d.depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (d.depth == 16) png_set_strip_16(png);
    if (d.type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_strip_alpha(png);
    d.bits = 8;
    d.entries = 256;
    d.dib = MakeDib(static_cast<int32_t>(d.width), static_cast<int32_t>(d.height), d.bits, d.entries);
    for (uint32_t i = 0; i < 256; ++i)
      std::memset(d.dib.bytes.data() + 40 + 4 * size_t(i), static_cast<int>(i), 3);
  } else {
    if (d.depth == 16) png_set_strip_16(png);
    png_set_bgr(png);
    bool alpha = (d.type & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    d.bits = alpha ? 32 : 24;
    d.dib = MakeDib(static_cast<int32_t>(d.width), static_cast<int32_t>(d.height), d.bits, 0);
  }
  png_read_update_info(png, info);

  // Read into a scratch buffer of libpng's row size, then pack into DIB rows.
  size_t rowBytes = png_get_rowbytes(png, info);
  d.pixels.assign(rowBytes * d.height, 0);
  d.rows.resize(d.height);
  for (png_uint_32 y = 0; y < d.height; ++y) d.rows[y] = d.pixels.data() + rowBytes * y;
  png_read_image(png, d.rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace

Dib DecodePng(const std::vector<uint8_t>& file) {
  if (file.size() < 8 || png_sig_cmp(file.data(), 0, 8) != 0)
    throw ImageError("not a PNG file (bad signature)");
  PngDecoding decoding;
  if (!ReadPng(file, decoding)) throw ImageError("cannot decode PNG: " + decoding.error);
  Dib& dib = decoding.dib;
  const png_uint_32 width = decoding.width, height = decoding.height;
  const int depth = decoding.depth, type = decoding.type;
  const uint16_t bits = decoding.bits;
  const uint32_t entries = decoding.entries;
  const size_t rowBytes = decoding.height ? decoding.pixels.size() / decoding.height : 0;
  const std::vector<png_bytep>& rows = decoding.rows;
  for (png_uint_32 y = 0; y < height; ++y) {
    const uint8_t* in = rows[y];
    uint8_t* out = dib.row(static_cast<int32_t>(height - 1 - y));  // PNG rows run top-down
    if (type == PNG_COLOR_TYPE_PALETTE && depth == 2) {
      for (png_uint_32 x = 0; x < width; ++x)
        out[x / 2] = static_cast<uint8_t>(out[x / 2] | (in[x] << ((x % 2) ? 0 : 4)));
    } else {
      std::memcpy(out, in, std::min(rowBytes, dib.stride()));
    }
    if (type == PNG_COLOR_TYPE_PALETTE) {
      uint32_t perByte = 8 / bits;
      for (png_uint_32 x = 0; x < width; ++x) {
        uint32_t shift = 8 - bits - (x % perByte) * bits;
        uint32_t index = (out[x / perByte] >> shift) & ((1u << bits) - 1);
        if (index >= entries)
          throw ImageError("PNG pixel uses palette index " + std::to_string(index) +
                           " but the palette has " + std::to_string(entries) + " entries");
      }
    }
  }
  return std::move(dib);
}

namespace {

struct PngEncoding {
  std::string error;
  std::vector<uint8_t> out;
  std::vector<png_color> palette;
  std::vector<png_bytep> rows;
};

bool WritePng(const Dib& dib, PngEncoding& e) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &e.error, RaiseError, IgnoreWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    e.error = "out of memory";
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &e.out, WriteToMemory, FlushNothing);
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
  e.rows.resize(height);
  for (png_uint_32 y = 0; y < height; ++y)
    e.rows[y] = const_cast<png_bytep>(dib.row(static_cast<int32_t>(height - 1 - y)));
  png_write_image(png, e.rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

std::vector<uint8_t> EncodePng(const Dib& dib) {
  if (dib.compression() != 0)
    throw ImageError("this image holds colour-space-converted pixels; only BMP keeps its tag (use a .bmp output)");
  uint16_t bits = dib.bitCount();
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
    throw ImageError("cannot write a " + std::to_string(bits) + "-bit image as PNG");
  PngEncoding encoding;
  if (!WritePng(dib, encoding)) throw ImageError("cannot encode PNG: " + encoding.error);
  return std::move(encoding.out);
}

}  // namespace rastello
