// The picture formats the tool reads and writes, behind one small interface:
// which format a file is (from its first bytes, or from a name), decoding its
// bytes into a DIB and encoding a DIB into bytes. BMP is the tool's own code; the
// other formats go through a platform backend (codec_backend.h), so that the
// commands and the file layer never see which libraries do the work.
//
// What every decoder hands back is a bottom-up DIB of 1, 4, 8, 24 or 32 bits per
// pixel (see raster.h): deeper samples are reduced to 8 bits by their high byte,
// 2-bit images become 4-bit palette images, 16-bit and bit-field BMPs become 24-
// or 32-bit ones. A 32-bit result keeps the file's alpha; the operations take no
// alpha, so promotion (promote.h) drops it rather than compositing it on a
// background.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "image_io/raster.h"

namespace rastello {

enum class ImageFormat { kUnknown, kBmp, kPng, kJpeg, kTiff };

struct CodecOptions {
  // zlib level of PNG output, 0..9. Level 1 with the Sub filter alone encodes
  // photographs several times faster than the defaults at a modest cost in size.
  int pngCompression = 1;
  int jpegQuality = 90;  // 1..100
};

// "bmp", "png", "jpeg", "tiff" (or "unknown").
std::string_view FormatName(ImageFormat format);
// A format by its name or a usual extension (bmp, dib, png, jpg, jpeg, jpe, tif,
// tiff), case-insensitive; kUnknown otherwise.
ImageFormat FormatNamed(std::string_view name);
// By the extension of a file name; kUnknown when it has none the tool knows.
ImageFormat FormatFromName(std::string_view path);
// By the signature at the start of a file; kUnknown when none matches.
ImageFormat FormatFromContent(const uint8_t* data, size_t size);

// Decodes a file of any supported format, recognised by its content. Throws
// ImageError with a sentence for a person when the file is not one the tool
// reads or is damaged.
Dib DecodeImage(const std::vector<uint8_t>& file);
// Encodes in the given format. Throws ImageError for pictures the format cannot
// hold (for instance a colour-space-tagged DIB, which only BMP keeps).
std::vector<uint8_t> EncodeImage(const DibView& dib, ImageFormat format, const CodecOptions& options);

// Whether a format can hold a DIB tagged with one of the library's colour spaces.
bool KeepsColorSpaceTags(ImageFormat format);

// The options the command line chose for every encode of this run, and the
// format it named for names without a known extension (such as "-").
void SetCodecOptions(const CodecOptions& options);
const CodecOptions& CurrentCodecOptions();
void SetForcedOutputFormat(ImageFormat format);
// The format an output of this name is written in: the extension's, or the
// one named on the command line when there is none; kUnknown when neither.
ImageFormat OutputFormatFor(std::string_view path);

}  // namespace rastello
