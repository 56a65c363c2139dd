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

}  // namespace

Dib DecodePng(const std::vector<uint8_t>& file) {
  if (file.size() < 8 || png_sig_cmp(file.data(), 0, 8) != 0)
    throw ImageError("not a PNG file (bad signature)");
  std::string error;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, RaiseError, IgnoreWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    throw ImageError("out of memory reading PNG");
  }
  Dib dib;
  std::vector<png_bytep> rows;
  ReadSource source{&file, 0};
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    throw ImageError("cannot decode PNG: " + error);
  }
  png_set_read_fn(png, &source, ReadFromMemory);
  png_set_user_limits(png, kMaxSide, kMaxSide);
  png_read_info(png, info);
  png_uint_32 width = png_get_image_width(png, info);
  png_uint_32 height = png_get_image_height(png, info);
  int depth = png_get_bit_depth(png, info);
  int type = png_get_color_type(png, info);
  if (int64_t(width) * int64_t(height) > kMaxPixels) png_error(png, "image too large");
  if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) png_set_interlace_handling(png);

  uint16_t bits;
  uint32_t entries = 0;
  if (type == PNG_COLOR_TYPE_PALETTE) {
    png_colorp palette = nullptr;
    int count = 0;
    png_get_PLTE(png, info, &palette, &count);
    if (depth == 2) png_set_packing(png);  // 2-bit indices become bytes, then 4-bit below
    bits = depth == 1 ? 1 : depth <= 4 ? 4 : 8;
    entries = static_cast<uint32_t>(count);
    dib = MakeDib(static_cast<int32_t>(width), static_cast<int32_t>(height), bits, entries);
    for (int i = 0; i < count; ++i) {
      dib.bytes[40 + 4 * size_t(i) + 0] = palette[i].blue;
      dib.bytes[40 + 4 * size_t(i) + 1] = palette[i].green;
      dib.bytes[40 + 4 * size_t(i) + 2] = palette[i].red;
    }
  } else if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) {
    if (depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (depth == 16) png_set_strip_16(png);
    if (type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_strip_alpha(png);
    bits = 8;
    entries = 256;
    dib = MakeDib(static_cast<int32_t>(width), static_cast<int32_t>(height), bits, entries);
    for (uint32_t i = 0; i < 256; ++i)
      std::memset(dib.bytes.data() + 40 + 4 * size_t(i), static_cast<int>(i), 3);
  } else {
    if (depth == 16) png_set_strip_16(png);
    png_set_bgr(png);
    bool alpha = (type & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    bits = alpha ? 32 : 24;
    dib = MakeDib(static_cast<int32_t>(width), static_cast<int32_t>(height), bits, 0);
  }
  png_read_update_info(png, info);

  // Read into a scratch buffer of libpng's row size, then pack into DIB rows.
  size_t rowBytes = png_get_rowbytes(png, info);
  std::vector<uint8_t> pixels(rowBytes * height);
  rows.resize(height);
  for (png_uint_32 y = 0; y < height; ++y) rows[y] = pixels.data() + rowBytes * y;
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);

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
  return dib;
}

std::vector<uint8_t> EncodePng(const Dib& dib) {
  if (dib.compression() != 0)
    throw ImageError("this image holds colour-space-converted pixels; only BMP keeps its tag (use a .bmp output)");
  uint16_t bits = dib.bitCount();
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
    throw ImageError("cannot write a " + std::to_string(bits) + "-bit image as PNG");
  std::vector<uint8_t> out;
  std::string error;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, RaiseError, IgnoreWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    throw ImageError("out of memory writing PNG");
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw ImageError("cannot encode PNG: " + error);
  }
  png_set_write_fn(png, &out, WriteToMemory, FlushNothing);
  auto width = static_cast<png_uint_32>(dib.width());
  auto height = static_cast<png_uint_32>(dib.height());
  std::vector<png_color> palette;
  if (bits <= 8) {
    uint32_t entries = std::min<uint32_t>(dib.colorTableEntries(), 1u << bits);
    for (uint32_t i = 0; i < entries; ++i) {
      const uint8_t* e = dib.colorTable() + 4 * i;
      palette.push_back(png_color{e[2], e[1], e[0]});
    }
    png_set_IHDR(png, info, width, height, bits, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  } else {
    png_set_IHDR(png, info, width, height, 8, bits == 24 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  }
  png_write_info(png, info);
  if (bits > 8) png_set_bgr(png);
  std::vector<png_bytep> rows(height);
  for (png_uint_32 y = 0; y < height; ++y)
    rows[y] = const_cast<png_bytep>(dib.row(static_cast<int32_t>(height - 1 - y)));
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

}  // namespace rastello
