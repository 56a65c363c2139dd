/*
 * Decodes TIFF bytes into a bottom-up DIB and encodes a DIB as TIFF, with libtiff doing its input
 * and output through callbacks on a MemoryFile. DecodeTiff checks the dimensions and tries
 * ReadScanlines; when that returns false, ReadRgba builds the picture afresh. EncodeTiff sets the
 * tags, writes the rows from the top and closes the handle before it looks for errors. KeepError
 * stores libtiff's first message in the MemoryFile, and Fail puts it into the ImageError. The
 * MemoryFile has to outlive the handle, which keeps its address.
 */
#include "image_io/tiff_file.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "image_io/decode_limits.h"
#include "image_io/io_progress.h"

namespace rastello {

namespace {

// A file in memory that libtiff reads, or a growing buffer it writes and seeks in.
struct MemoryFile {
  // One of input and output must be set before use: size() reads output whenever input is null.
  const std::vector<uint8_t>* input = nullptr;
  std::vector<uint8_t>* output = nullptr;
  // May lie past the end after a seek; a read there gives 0 bytes and a write grows the buffer.
  uint64_t position = 0;
  std::string error;
  uint64_t size() const { return input ? input->size() : output->size(); }
};

tmsize_t ReadProc(thandle_t h, void* buffer, tmsize_t size) {
  auto* f = static_cast<MemoryFile*>(h);
  if (!f->input || size < 0) return -1;
  // Shortens a read at the end of the data: at position 90 of 100, a request for 20 bytes yields
  // 10.
  uint64_t n = std::min<uint64_t>(uint64_t(size), f->position < f->size() ? f->size() - f->position : 0);
  std::memcpy(buffer, f->input->data() + f->position, n);
  f->position += n;
  return static_cast<tmsize_t>(n);
}

tmsize_t WriteProc(thandle_t h, void* buffer, tmsize_t size) {
  auto* f = static_cast<MemoryFile*>(h);
  if (!f->output || size < 0) return -1;
  uint64_t end = f->position + uint64_t(size);
  // Grows only when the write passes the end, so going back to patch an earlier offset keeps the
  // size. A gap left by a seek is filled with zeros: 4 bytes written at 16 into a 10-byte buffer
  // make it 20 long, with bytes 10 to 15 zero.
  if (end > f->output->size()) f->output->resize(end);
  std::memcpy(f->output->data() + f->position, buffer, size_t(size));
  f->position = end;
  return size;
}

toff_t SeekProc(thandle_t h, toff_t offset, int whence) {
  auto* f = static_cast<MemoryFile*>(h);
  uint64_t base = whence == SEEK_CUR ? f->position : whence == SEEK_END ? f->size() : 0;
  // toff_t is unsigned, so a backward seek relies on wrapping: base 100 plus an offset of -20
  // gives 80.
  uint64_t target = base + offset;
  // A target before the start wraps to a huge number, so this one limit refuses it along with
  // absurdly far seeks.
  if (target > (uint64_t{1} << 40)) return toff_t(-1);
  f->position = target;
  return target;
}

// The caller owns the buffers, so closing has nothing to release.
int CloseProc(thandle_t) { return 0; }
toff_t SizeProc(thandle_t h) { return static_cast<MemoryFile*>(h)->size(); }
// Zero says that mapping is not available, which makes libtiff use ReadProc.
int MapProc(thandle_t, void**, toff_t*) { return 0; }
void UnmapProc(thandle_t, void*, toff_t) {}

int KeepError(TIFF*, void* user, const char* module, const char* format, va_list args) {
  auto* f = static_cast<MemoryFile*>(user);
  char text[512];
  std::vsnprintf(text, sizeof text, format, args);
  // Keeps the first message only, since later ones are often consequences of it. The return value
  // 1 tells libtiff the error is handled, so its default handler does not print it as well.
  if (f->error.empty()) f->error = std::string(module ? module : "libtiff") + ": " + text;
  return 1;
}
int IgnoreWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffCloser {
  void operator()(TIFF* t) const { TIFFClose(t); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;
struct OptionsFree {
  void operator()(TIFFOpenOptions* o) const { TIFFOpenOptionsFree(o); }
};

// The options are needed only for the call and are freed on return. A null result means the open
// failed, with the reason in file.error.
TiffPtr Open(MemoryFile& file, const char* mode) {
  std::unique_ptr<TIFFOpenOptions, OptionsFree> options(TIFFOpenOptionsAlloc());
  if (!options) throw ImageError("out of memory");
  // Limits each single allocation by libtiff, so that an absurd count in a damaged file fails
  // instead of claiming the memory.
  TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), static_cast<tmsize_t>(kMaxMetadataBytes * 32));
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), KeepError, &file);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), IgnoreWarning, &file);
  return TiffPtr(TIFFClientOpenExt("memory", mode, &file, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc,
                                   MapProc, UnmapProc, options.get()));
}

[[noreturn]] void Fail(const MemoryFile& file, const std::string& what) {
  throw ImageError(what + (file.error.empty() ? "" : " (" + file.error + ")"));
}

void PutGreyPalette(Dib& dib, bool whiteIsZero) {
  uint32_t entries = dib.colorTableEntries();
  for (uint32_t i = 0; i < entries; ++i) {
    // Spreads the levels evenly over the table: two entries give 0 and 255, and 256 entries give i
    // itself. There must be at least two entries, or the divisor is zero.
    uint32_t level = i * 255 / (entries - 1);
    std::memset(dib.bytes.data() + 40 + 4 * size_t(i), int(whiteIsZero ? 255 - level : level), 3);
  }
}

// Strip images of plain samples, read row by row with exact sample values.
bool ReadScanlines(TIFF* tiff, MemoryFile& file, Dib& dib, uint32_t width, uint32_t height) {
  uint16_t bps = 1, spp = 1, photometric = 0, planar = PLANARCONFIG_CONTIG;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bps);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &spp);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
  uint16_t format = SAMPLEFORMAT_UINT;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &format);
  // Photometric has no default to fall back on, so a file without it is left to the RGBA reader.
  if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric)) return false;
  if (TIFFIsTiled(tiff) || planar != PLANARCONFIG_CONTIG || format != SAMPLEFORMAT_UINT) return false;
  const bool grey = photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
  const bool palette = photometric == PHOTOMETRIC_PALETTE;
  const bool rgb = photometric == PHOTOMETRIC_RGB;
  if (!(grey || palette || rgb)) return false;
  if (rgb ? (spp < 3 || (bps != 8 && bps != 16)) : spp < 1) return false;
  if (palette && bps > 8) return false;
  if (grey && bps != 1 && bps != 2 && bps != 4 && bps != 8 && bps != 16) return false;
  if (palette && bps != 1 && bps != 2 && bps != 4 && bps != 8) return false;

  // The DIB: bilevel and palette images keep their indices (2 bits become 4),
  // grey of 2 or more bits becomes 8 bits with a grey ramp, RGB 24 bits.
  const bool bilevel = grey && bps == 1 && spp == 1;
  // A DIB has no 2-bit depth here, so 2-bit palette images go to 4 bits with a table of 4 entries.
  // Grey of 1 bit with extra samples is not bilevel and becomes 8 bits.
  uint16_t bits = rgb ? 24 : bilevel ? 1 : palette ? (bps == 2 ? 4 : bps) : 8;
  uint32_t entries = rgb ? 0 : bilevel ? 2 : palette ? (1u << bps) : 256;
  // Compares the pixel bytes with the file's length before MakeDib allocates them.
  CheckDeclaredSize(uint64_t(DibRowBytes(bits, width)) * height, file.size(), "TIFF");
  dib = MakeDib(static_cast<int32_t>(width), static_cast<int32_t>(height), bits, entries);
  if (palette) {
    uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
    if (!TIFFGetField(tiff, TIFFTAG_COLORMAP, &r, &g, &b)) Fail(file, "TIFF palette image without a colour map");
    // Colour maps are 16 bits per sample; a few writers put 8-bit values in them.
    bool eightBit = true;
    // One value above 255 anywhere marks the whole map as 16-bit, and the high byte of each entry
    // is then used.
    for (uint32_t i = 0; i < entries; ++i)
      if (r[i] > 255 || g[i] > 255 || b[i] > 255) eightBit = false;
    for (uint32_t i = 0; i < entries; ++i) {
      uint8_t* e = dib.bytes.data() + 40 + 4 * size_t(i);
      e[0] = static_cast<uint8_t>(eightBit ? b[i] : b[i] >> 8);
      e[1] = static_cast<uint8_t>(eightBit ? g[i] : g[i] >> 8);
      e[2] = static_cast<uint8_t>(eightBit ? r[i] : r[i] >> 8);
    }
  } else if (!rgb) {
    // Bilevel images with white as zero keep their bits and get a reversed palette; deeper grey
    // keeps the normal ramp and has its samples inverted below.
    PutGreyPalette(dib, photometric == PHOTOMETRIC_MINISWHITE && bilevel);
  }
  std::vector<uint8_t> line(size_t(TIFFScanlineSize64(tiff)));
  const uint64_t needed = (uint64_t(width) * spp * bps + 7) / 8;
  // The loops below index line by the file's fields, so it must hold a full row. Ten 1-bit pixels
  // need (10 + 7) / 8 = 2 bytes.
  if (line.size() < needed) Fail(file, "TIFF scanline size does not match its fields");
  const bool invert = photometric == PHOTOMETRIC_MINISWHITE && !bilevel;
  for (uint32_t y = 0; y < height; ++y) {
    if ((y & 127) == 0) ReportIoProgress("decoding", double(y) / height);
    if (TIFFReadScanline(tiff, line.data(), y, 0) < 0) Fail(file, "cannot decode TIFF row " + std::to_string(y));
    // TIFF row 0 is the top one and goes to the last DIB row.
    uint8_t* out = dib.row(static_cast<int32_t>(height - 1 - y));
    if (bits == 24) {
      // Steps over all samples of a pixel, so extra ones are passed by: RGBA at 16 bits moves 8
      // bytes at a time.
      const size_t step = size_t(spp) * (bps / 8);
      for (uint32_t x = 0; x < width; ++x) {
        const uint8_t* p = line.data() + step * x;
        for (int k = 0; k < 3; ++k) {
          // 16-bit samples are in the machine's order after libtiff reads them.
          uint8_t v = bps == 8 ? p[k] : static_cast<uint8_t>(reinterpret_cast<const uint16_t*>(p)[k] >> 8);
          // Sample 0 is red and goes to offset 2, since a DIB pixel is blue, green, red.
          out[3 * size_t(x) + 2 - size_t(k)] = v;
        }
      }
    } else if (bits == 1 || (palette && bps == bits)) {
      // Packed indices with other samples between them cannot be copied whole. This is met on the
      // first row, and the RGBA reader then replaces the DIB.
      if (spp != 1) return false;
      // Copies only the bytes that hold pixels; the padding of the DIB row stays zero.
      std::memcpy(out, line.data(), size_t(needed));
    } else {
      for (uint32_t x = 0; x < width; ++x) {
        uint32_t v;
        uint64_t bit = uint64_t(x) * spp * bps;  // the first sample of the pixel
        if (bps == 16) v = reinterpret_cast<const uint16_t*>(line.data())[uint64_t(x) * spp] >> 8;
        else v = (line[bit / 8] >> (8 - bps - bit % 8)) & ((1u << bps) - 1);
        if (palette) {  // 2-bit indices into a 4-bit DIB
          // Even pixels take the high nibble and odd ones the low, ORed into zeroed rows.
          out[x / 2] = static_cast<uint8_t>(out[x / 2] | (x % 2 ? v : v << 4));
        } else {
          // Scales to the full range: a 2-bit 2 becomes 2 * 255 / 3 = 170, and a 4-bit 7 becomes
          // 119.
          if (bps < 8) v = v * 255 / ((1u << bps) - 1);
          out[x] = static_cast<uint8_t>(invert ? 255 - v : v);
        }
      }
    }
  }
  return true;
}

// Any other layout: libtiff's RGBA reader, a band of rows at a time.
void ReadRgba(TIFF* tiff, MemoryFile& file, Dib& dib, uint32_t width, uint32_t height) {
  char message[1024] = {};
  if (!TIFFRGBAImageOK(tiff, message)) Fail(file, std::string("unsupported TIFF layout: ") + message);
  TIFFRGBAImage image;
  if (!TIFFRGBAImageBegin(&image, tiff, 0, message)) Fail(file, std::string("cannot read TIFF: ") + message);
  // Releases the reader's state on every way out, including the exceptions that Fail throws below.
  struct End {
    TIFFRGBAImage* image;
    ~End() { TIFFRGBAImageEnd(image); }
  } end{&image};
  // Asks for the top row first; the loop below does the flip to bottom-up itself.
  image.req_orientation = ORIENTATION_TOPLEFT;
  CheckDeclaredSize(uint64_t(DibRowBytes(24, width)) * height, file.size(), "TIFF");
  dib = MakeDib(static_cast<int32_t>(width), static_cast<int32_t>(height), 24, 0);
  // Grows to the height of a taller tile or strip so that it is not decoded again for several
  // bands: tiles 256 long give bands of 256 rows. Strips of 4096 rows or more leave it at 64,
  // which keeps the raster small.
  uint32_t band = 64;
  uint32_t rowsPerStrip = 0, tileLength = 0;
  if (TIFFIsTiled(tiff) && TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tileLength) && tileLength)
    band = std::max(band, tileLength);
  else if (TIFFGetField(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip) && rowsPerStrip && rowsPerStrip < 4096)
    band = std::max(band, rowsPerStrip);
  band = std::min(band, height);
  std::vector<uint32_t> raster(size_t(width) * band);
  for (uint32_t top = 0; top < height; top += band) {
    ReportIoProgress("decoding", double(top) / height);
    // The last band may be shorter: 150 rows in bands of 64 are read as 64, 64 and 22.
    uint32_t rows = std::min(band, height - top);
    image.row_offset = static_cast<int>(top);
    image.col_offset = 0;
    if (!TIFFRGBAImageGet(&image, raster.data(), width, rows))
      Fail(file, "cannot decode TIFF rows from " + std::to_string(top));
    for (uint32_t r = 0; r < rows; ++r) {
      uint8_t* out = dib.row(static_cast<int32_t>(height - 1 - (top + r)));
      const uint32_t* in = raster.data() + size_t(r) * width;
      for (uint32_t x = 0; x < width; ++x) {
        out[3 * size_t(x) + 0] = static_cast<uint8_t>(TIFFGetB(in[x]));
        out[3 * size_t(x) + 1] = static_cast<uint8_t>(TIFFGetG(in[x]));
        out[3 * size_t(x) + 2] = static_cast<uint8_t>(TIFFGetR(in[x]));
      }
    }
  }
}

}  // namespace

Dib DecodeTiff(const std::vector<uint8_t>& bytes) {
  MemoryFile file;
  file.input = &bytes;
  // The m in the mode turns off memory mapping. file is declared before tiff, so it is destroyed
  // after the handle that uses it.
  TiffPtr tiff = Open(file, "rm");
  if (!tiff) Fail(file, "cannot read TIFF");
  uint32_t width = 0, height = 0;
  if (!TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height))
    Fail(file, "TIFF without dimensions");
  // Runs before the sizes are cast to int32_t or multiplied for allocation. Both limits matter:
  // 20000 x 20000 is within the side limit but above the 268435456 pixels allowed.
  if (width == 0 || height == 0 || width > uint32_t(kMaxSide) || height > uint32_t(kMaxSide) ||
      uint64_t(width) * height > uint64_t(kMaxPixels))
    throw ImageError("TIFF dimensions " + std::to_string(width) + " x " + std::to_string(height) +
                     " are not supported");
  Dib dib;
  if (!ReadScanlines(tiff.get(), file, dib, width, height)) ReadRgba(tiff.get(), file, dib, width, height);
  return dib;
}

std::vector<uint8_t> EncodeTiff(const DibView& dib, const CodecOptions& options) {
  std::vector<uint8_t> bytes;
  MemoryFile file;
  file.output = &bytes;
  {
    // The inner block closes the handle before bytes is returned, because closing may still write
    // or report an error.
    TiffPtr tiff = Open(file, "wm");
    if (!tiff) Fail(file, "cannot start a TIFF");
    TIFF* t = tiff.get();
    const auto width = static_cast<uint32_t>(dib.width()), height = static_cast<uint32_t>(dib.height());
    const uint16_t bits = dib.bitCount();
    const bool palette = bits <= 8;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, palette ? bits : 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, palette ? 1 : bits / 8);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, palette ? PHOTOMETRIC_PALETTE : PHOTOMETRIC_RGB);
    // Set before the quality and the predictor, which are tags of the deflate codec and exist only
    // once it is chosen.
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(t, TIFFTAG_ZIPQUALITY, std::clamp(options.pngCompression, 1, 9));
    if (!palette) TIFFSetField(t, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    // The default depends on the size of a row, so the width and sample tags have to be set first.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0));
    if (bits == 32) {
      uint16_t extra = EXTRASAMPLE_UNASSALPHA;
      TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    std::vector<uint16_t> map;
    if (palette) {
      // A TIFF colour map has an entry for each possible index, so a shorter table is padded with
      // black.
      const uint32_t size = 1u << bits, entries = std::min(size, dib.colorTableEntries());
      map.assign(3 * size_t(size), 0);
      for (uint32_t i = 0; i < entries; ++i) {
        const uint8_t* c = dib.colorTable() + 4 * i;
        // 257 spreads a byte over 16 bits: 255 gives 65535 and 128 gives 32896, whose high byte is
        // 128 again when the file is read back.
        map[i] = static_cast<uint16_t>(c[2] * 257);
        map[size + i] = static_cast<uint16_t>(c[1] * 257);
        map[2 * size + i] = static_cast<uint16_t>(c[0] * 257);
      }
      TIFFSetField(t, TIFFTAG_COLORMAP, map.data(), map.data() + size, map.data() + 2 * size);
    }
    std::vector<uint8_t> line(dib.stride());
    const size_t step = bits / 8;
    for (uint32_t y = 0; y < height; ++y) {
      if ((y & 127) == 0) ReportIoProgress("encoding", double(y) / height);
      const uint8_t* in = dib.row(static_cast<int32_t>(height - 1 - y));
      // Works on a copy because the view's bytes are read-only and the red and blue swap is done
      // in place.
      std::memcpy(line.data(), in, line.size());
      if (!palette)
        for (uint32_t x = 0; x < width; ++x) std::swap(line[step * x], line[step * x + 2]);  // BGR to RGB
      if (TIFFWriteScanline(t, line.data(), y, 0) < 0) Fail(file, "cannot encode TIFF");
    }
    if (!TIFFWriteDirectory(t)) Fail(file, "cannot encode TIFF");
  }
  // Catches errors libtiff reported without a failing return value, including any from the close
  // above.
  if (!file.error.empty()) Fail(file, "cannot encode TIFF");
  return bytes;
}

}  // namespace rastello
