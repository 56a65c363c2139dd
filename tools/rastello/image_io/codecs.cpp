/*
 * Recognises picture formats by signature or by name and routes each decode and encode to the code
 * that handles it: BMP to the tool's own functions, the rest to the platform backend. Decoding
 * goes by the first bytes alone, while output follows the extension and then the forced format.
 * The codec options and the forced format are unguarded globals, so they must be set before other
 * threads use them.
 */
#include "image_io/codecs.h"

#include <cctype>
#include <cstring>

#include "image_io/bmp.h"
#include "image_io/codec_backend.h"
#include "image_io/png_chunks.h"

namespace rastello {

namespace {

// The cast to unsigned char matters: std::tolower is undefined for negative values other than EOF,
// which bytes above 0x7F can be where char is signed.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Set once while the command line is read, before any thread decodes.
CodecOptions current_options;
// kUnknown here means no fallback was named, so OutputFormatFor returns kUnknown for a name
// without a known extension.
ImageFormat forced_output = ImageFormat::kUnknown;

}  // namespace

std::string_view FormatName(ImageFormat format) {
  switch (format) {
    case ImageFormat::kBmp: return "bmp";
    case ImageFormat::kPng: return "png";
    case ImageFormat::kJpeg: return "jpeg";
    case ImageFormat::kTiff: return "tiff";
    case ImageFormat::kUnknown: break;
  }
  return "unknown";
}

ImageFormat FormatNamed(std::string_view name) {
  std::string n = Lower(name);
  if (n == "bmp" || n == "dib") return ImageFormat::kBmp;
  if (n == "png") return ImageFormat::kPng;
  if (n == "jpg" || n == "jpeg" || n == "jpe") return ImageFormat::kJpeg;
  if (n == "tif" || n == "tiff") return ImageFormat::kTiff;
  return ImageFormat::kUnknown;
}

ImageFormat FormatFromName(std::string_view path) {
  size_t dot = path.find_last_of('.');
  size_t slash = path.find_last_of('/');
  // A dot before the last slash belongs to a folder: in dir.v2/scan the dot is at 3 and the slash
  // at 6, so the name has no extension.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
    return ImageFormat::kUnknown;
  return FormatNamed(path.substr(dot + 1));
}

// Each test checks size before it touches data, so an empty file gives kUnknown without a read.
ImageFormat FormatFromContent(const uint8_t* data, size_t size) {
  static const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (size >= 2 && data[0] == 'B' && data[1] == 'M') return ImageFormat::kBmp;
  if (size >= 8 && std::memcmp(data, kPngSignature, 8) == 0) return ImageFormat::kPng;
  if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return ImageFormat::kJpeg;
  // II marks little-endian and MM big-endian TIFF, so the version, 42 for classic and 43 for
  // BigTIFF, has its bytes the other way round.
  if (size >= 4 && ((data[0] == 'I' && data[1] == 'I' && (data[2] == 42 || data[2] == 43) && data[3] == 0) ||
                    (data[0] == 'M' && data[1] == 'M' && data[2] == 0 && (data[3] == 42 || data[3] == 43))))
    return ImageFormat::kTiff;
  return ImageFormat::kUnknown;
}

Dib DecodeImage(const std::vector<uint8_t>& file) {
  ImageFormat format = FormatFromContent(file.data(), file.size());
  switch (format) {
    case ImageFormat::kBmp: return DecodeBmp(file);
    case ImageFormat::kPng:
      // Runs ahead of the backend so that the same chunk checks apply whichever library decodes.
      CheckPngChunks(file);
      return BackendDecode(format, file);
    case ImageFormat::kJpeg:
    case ImageFormat::kTiff: return BackendDecode(format, file);
    case ImageFormat::kUnknown: break;
  }
  throw ImageError("not a BMP, PNG, JPEG or TIFF file");
}

std::vector<uint8_t> EncodeImage(const DibView& dib, ImageFormat format, const CodecOptions& options) {
  if (dib.compression() != 0 && !KeepsColorSpaceTags(format))
    throw ImageError("this image holds colour-space-converted pixels; only BMP keeps its tag "
                     "(use a .bmp output)");
  switch (format) {
    case ImageFormat::kBmp: return EncodeBmp(dib);
    case ImageFormat::kPng:
    case ImageFormat::kJpeg:
    case ImageFormat::kTiff: return BackendEncode(dib, format, options);
    case ImageFormat::kUnknown: break;
  }
  throw ImageError("no output format chosen");
}

bool KeepsColorSpaceTags(ImageFormat format) { return format == ImageFormat::kBmp; }

void SetCodecOptions(const CodecOptions& options) { current_options = options; }
const CodecOptions& CurrentCodecOptions() { return current_options; }
void SetForcedOutputFormat(ImageFormat format) { forced_output = format; }

ImageFormat OutputFormatFor(std::string_view path) {
  ImageFormat byName = FormatFromName(path);
  return byName != ImageFormat::kUnknown ? byName : forced_output;
}

}  // namespace rastello
