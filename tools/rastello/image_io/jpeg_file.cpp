/*
 * Converts between JPEG bytes in memory and bottom-up DIBs through libjpeg. DecodeJpeg and
 * EncodeJpeg each keep the codec state in a local struct and pass it to ReadJpeg or WriteJpeg,
 * which calls setjmp and then moves the picture row by row. A libjpeg error stores its text in
 * ErrorManager and jumps back, so the worker returns false and its caller throws ImageError with
 * that text.
 */
#include "image_io/jpeg_file.h"

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <jerror.h>
#include <jpeglib.h>

#include "image_io/decode_limits.h"
#include "image_io/io_progress.h"
#include "image_io/promote.h"

namespace rastello {

namespace {

struct ErrorManager {
  // Must stay the first member: libjpeg hands back a pointer to this base, and ExitWithMessage
  // casts it to the whole ErrorManager.
  jpeg_error_mgr base;
  std::jmp_buf jump;
  std::string message;
};

// libjpeg requires its error_exit hook never to return, hence the jump; the text is formatted
// first, while the error's parameters are still at hand.
[[noreturn]] void ExitWithMessage(j_common_ptr info) {
  auto* err = reinterpret_cast<ErrorManager*>(info->err);
  char text[JMSG_LENGTH_MAX];
  (*info->err->format_message)(info, text);
  err->message = text;
  std::longjmp(err->jump, 1);
}

// A warning (level -1) that the data ran out or a segment ended early means
// libjpeg would fill the rest with grey: such a file is refused as truncated.
// Other warnings (stray bytes between markers, as some cameras write) leave the
// picture whole, as other readers take it.
void FailOnWarning(j_common_ptr info, int level) {
  if (level >= 0) return;
  int code = info->err->msg_code;
  if (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER || code == JWRN_MUST_RESYNC) ExitWithMessage(info);
}

// True only if entry i is the grey (i, i, i) for all 256 entries, so that pixel indices can be
// stored as JPEG grey samples unchanged.
bool IsGreyRamp(const DibView& dib) {
  if (dib.bitCount() != 8 || dib.colorTableEntries() != 256) return false;
  for (uint32_t i = 0; i < 256; ++i) {
    const uint8_t* c = dib.colorTable() + 4 * i;
    if (c[0] != i || c[1] != i || c[2] != i) return false;
  }
  return true;
}

// State outside the frame that calls setjmp (see png_file.cpp).
struct JpegDecoding {
  jpeg_decompress_struct info{};
  ErrorManager err{};
  bool created = false;
  Dib dib;
  std::vector<uint8_t> cmykRow;
  ~JpegDecoding() {
    if (created) jpeg_destroy_decompress(&info);
  }
};

bool ReadJpeg(const std::vector<uint8_t>& file, JpegDecoding& d) {
  d.info.err = jpeg_std_error(&d.err.base);
  d.err.base.error_exit = ExitWithMessage;
  d.err.base.emit_message = FailOnWarning;
  // Has to precede the first libjpeg call that can fail, because ExitWithMessage jumps to the
  // point saved here.
  if (setjmp(d.err.jump)) return false;
  jpeg_create_decompress(&d.info);
  d.created = true;
  jpeg_decompress_struct& info = d.info;
  jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&info, TRUE);
  if (int64_t(info.image_width) * info.image_height > kMaxPixels || info.image_width > uint32_t(kMaxSide) ||
      info.image_height > uint32_t(kMaxSide))
    throw ImageError("JPEG dimensions " + std::to_string(info.image_width) + " x " +
                     std::to_string(info.image_height) + " are not supported");
  // For 1000 x 1000 pixels with three components this is 3,000,000, which makes the memory limit
  // below 12,000,000 bytes plus 32 MiB.
  const uint64_t samples = uint64_t(info.image_width) * info.image_height * uint64_t(info.num_components);
  CheckDeclaredSize(samples, file.size(), "JPEG");
  // libjpeg's own allocations (a progressive file keeps every coefficient) stay
  // within a few times the picture.
  info.mem->max_memory_to_use = static_cast<long>(std::min<uint64_t>(4 * samples + (uint64_t{32} << 20), LONG_MAX));
  bool grey = info.jpeg_color_space == JCS_GRAYSCALE;
  bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  // libjpeg turns YCCK into CMYK but not CMYK into RGB, so the row loop does that last step; BGR
  // is the byte order of a 24-bit DIB.
  info.out_color_space = grey ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_EXT_BGR;
  jpeg_start_decompress(&info);
  const auto width = static_cast<int32_t>(info.output_width), height = static_cast<int32_t>(info.output_height);
  d.dib = MakeDib(width, height, grey ? 8 : 24, grey ? 256 : 0);
  // The palette follows the 40-byte header; three bytes of each four-byte entry are set to i, the
  // fourth is left as MakeDib made it.
  if (grey)
    for (uint32_t i = 0; i < 256; ++i) std::memset(d.dib.bytes.data() + 40 + 4 * size_t(i), int(i), 3);
  if (cmyk) d.cmykRow.resize(size_t(width) * 4);
  while (info.output_scanline < info.output_height) {
    int32_t y = static_cast<int32_t>(info.output_scanline);
    // Reports once per 128 rows. An Interrupted thrown here starts between libjpeg calls, so it
    // unwinds no C frames.
    if ((y & 127) == 0) ReportIoProgress("decoding", double(y) / height);
    uint8_t* out = d.dib.row(height - 1 - y);  // JPEG rows run top-down
    JSAMPROW row = cmyk ? d.cmykRow.data() : out;
    jpeg_read_scanlines(&info, &row, 1);
    if (cmyk) {
      // Adobe's files store inverted inks: each byte is 255 - ink, so the
      // colour is the byte scaled by the (inverted) black.
      bool inverted = info.saw_Adobe_marker;
      for (int32_t x = 0; x < width; ++x) {
        const uint8_t* p = d.cmykRow.data() + 4 * size_t(x);
        uint32_t c = inverted ? p[0] : 255u - p[0], m = inverted ? p[1] : 255u - p[1];
        uint32_t yy = inverted ? p[2] : 255u - p[2], k = inverted ? p[3] : 255u - p[3];
        // Adding 127 rounds to the nearest value: a stored yellow of 200 and black of 128 give
        // (25600 + 127) / 255 = 100. Yellow absorbs blue, so it fills the blue byte, which comes
        // first.
        out[3 * size_t(x) + 0] = static_cast<uint8_t>((yy * k + 127) / 255);
        out[3 * size_t(x) + 1] = static_cast<uint8_t>((m * k + 127) / 255);
        out[3 * size_t(x) + 2] = static_cast<uint8_t>((c * k + 127) / 255);
      }
    }
  }
  // Reads on to the end marker, so data that runs out after the last row can still be refused
  // through FailOnWarning.
  jpeg_finish_decompress(&info);
  return true;
}

struct JpegEncoding {
  jpeg_compress_struct info{};
  ErrorManager err{};
  bool created = false;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  ~JpegEncoding() {
    if (created) jpeg_destroy_compress(&info);
    std::free(buffer);
  }
};

bool WriteJpeg(const DibView& dib, const CodecOptions& options, JpegEncoding& e) {
  e.info.err = jpeg_std_error(&e.err.base);
  e.err.base.error_exit = ExitWithMessage;
  if (setjmp(e.err.jump)) return false;
  jpeg_create_compress(&e.info);
  e.created = true;
  jpeg_compress_struct& info = e.info;
  jpeg_mem_dest(&info, &e.buffer, &e.size);
  info.image_width = static_cast<JDIMENSION>(dib.width());
  info.image_height = static_cast<JDIMENSION>(dib.height());
  const uint16_t bits = dib.bitCount();
  info.input_components = bits == 8 ? 1 : bits == 24 ? 3 : 4;
  // An 8-bit image must already have passed IsGreyRamp, as its palette is not looked at here. For
  // 32-bit pixels the fourth byte is ignored.
  info.in_color_space = bits == 8 ? JCS_GRAYSCALE : bits == 24 ? JCS_EXT_BGR : JCS_EXT_BGRX;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, std::clamp(options.jpegQuality, 1, 100), TRUE);
  jpeg_start_compress(&info, TRUE);
  const int32_t height = dib.height();
  while (info.next_scanline < info.image_height) {
    int32_t y = static_cast<int32_t>(info.next_scanline);
    if ((y & 127) == 0) ReportIoProgress("encoding", double(y) / height);
    JSAMPROW row = const_cast<JSAMPROW>(dib.row(height - 1 - y));
    jpeg_write_scanlines(&info, &row, 1);
  }
  // Writes out what is still buffered and sets e.buffer and e.size to the finished file, which
  // EncodeJpeg then copies.
  jpeg_finish_compress(&info);
  return true;
}

}  // namespace

Dib DecodeJpeg(const std::vector<uint8_t>& file) {
  JpegDecoding decoding;
  if (!ReadJpeg(file, decoding)) throw ImageError("cannot decode JPEG: " + decoding.err.message);
  return std::move(decoding.dib);
}

std::vector<uint8_t> EncodeJpeg(const DibView& dib, const CodecOptions& options) {
  // Recurses once at most: the promoted copy has 24 bits and fails this test.
  if (dib.bitCount() <= 8 && !IsGreyRamp(dib)) return EncodeJpeg(Promote(CopyOf(dib), Need::k24), options);
  JpegEncoding encoding;
  if (!WriteJpeg(dib, options, encoding)) throw ImageError("cannot encode JPEG: " + encoding.err.message);
  return {encoding.buffer, encoding.buffer + encoding.size};
}

}  // namespace rastello
