// The Windows backend: PNG, JPEG and TIFF through the system's imaging component
// (WIC, windowscodecs.dll). It hands back the same DIBs as the Linux backend does
// for the same file: palette images keep their indices and colour table (2-bit
// indices widened to 4), grey images become 8-bit images with a grey table,
// 16-bit samples keep their high byte, alpha is kept only where the file's
// colour type has it. Encoding writes the same pixels the Linux backend writes,
// so PNG and TIFF outputs decode to identical pictures on both systems.
#include <wincodec.h>
#include <windows.h>
#include <wrl/client.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "image_io/codec_backend.h"
#include "image_io/decode_limits.h"
#include "image_io/io_progress.h"

namespace rastello {

namespace {

// Releases the interface when it goes out of scope.
using Microsoft::WRL::ComPtr;

// Turns a failed COM call into an ImageError: what opens the message and the HRESULT follows as
// eight hex digits, so E_FAIL shows as 0x80004005. Success codes other than S_OK, such as S_FALSE,
// pass.
void Check(HRESULT result, const char* what) {
  if (FAILED(result)) {
    char code[16];
    std::snprintf(code, sizeof code, "%08lX", static_cast<unsigned long>(result));
    throw ImageError(std::string(what) + " (imaging component error 0x" + code + ")");
  }
}

// COM for the calling thread, in the multithreaded apartment; a thread that
// already has COM in another mode keeps it (WIC works in either).
class ComScope {
 public:
  // S_FALSE, given when the thread already has COM in this mode, counts as success and has to be
  // balanced by CoUninitialize too. When COM runs in another mode the call fails and owned_ is
  // false, so the destructor leaves the other owner's count alone.
  ComScope() : owned_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {}
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;
  ~ComScope() {
    if (owned_) CoUninitialize();
  }

 private:
  bool owned_;
};

void MakeFactory(ComPtr<IWICImagingFactory>& factory) {
  Check(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                         IID_IWICImagingFactory, reinterpret_cast<void**>(factory.GetAddressOf())),
        "cannot start the imaging component");
}

bool Same(const WICPixelFormatGUID& a, const GUID& b) { return IsEqualGUID(a, b) != 0; }

// Writes entry i as blue = green = red = i after the 40-byte header; entry 200 starts at byte 840.
// The DIB must have been made with 256 colour entries, or the loop would run into the pixels.
void PutGreyTable(Dib& dib) {
  for (uint32_t i = 0; i < 256; ++i) std::memset(dib.bytes.data() + 40 + 4 * size_t(i), int(i), 3);
}

// The colour type byte of a PNG's header chunk, which says whether the file has
// grey or colour samples and an alpha channel, whatever WIC converts them to.
int PngColorType(const std::vector<uint8_t>& file) { return file.size() > 25 ? file[25] : -1; }

// Reads rows of `source` in its own pixel format, top-down, and hands each to
// `take(y, row)` with y counted from the top.
template <typename Take>
void ReadRows(IWICBitmapSource* source, UINT width, UINT height, UINT bitsPerPixel, Take take) {
  // Packed bytes per row, rounded up and without the padding a DIB row has: 10 pixels of 1 bit
  // take 2 bytes, 10 of 24 bits take 30.
  const size_t stride = (size_t(width) * bitsPerPixel + 7) / 8;
  std::vector<uint8_t> row(stride);
  for (UINT y = 0; y < height; ++y) {
    if ((y & 127) == 0) ReportIoProgress("decoding", double(y) / height);
    WICRect rect{0, static_cast<INT>(y), static_cast<INT>(width), 1};
    Check(source->CopyPixels(&rect, static_cast<UINT>(stride), static_cast<UINT>(stride), row.data()),
          "cannot decode the image");
    take(y, row.data());
  }
}

uint16_t Sample16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Fills the colour table first, then checks each row's indices against it and stores the row
// bottom-up, copied as it stands or, for 2 bits, widened to 4.
Dib DecodeIndexed(IWICImagingFactory* factory, IWICBitmapFrameDecode* frame, UINT width, UINT height,
                  UINT bits) {
  ComPtr<IWICPalette> palette;
  Check(factory->CreatePalette(palette.GetAddressOf()), "cannot read the palette");
  Check(frame->CopyPalette(palette.Get()), "cannot read the palette");
  UINT count = 0;
  Check(palette->GetColorCount(&count), "cannot read the palette");
  if (count == 0) throw ImageError("palette image without a palette");
  // A palette longer than the depth can address is cut, at 16 entries for 4 bits.
  count = std::min(count, 1u << bits);
  std::vector<WICColor> colors(count);
  Check(palette->GetColors(count, colors.data(), &count), "cannot read the palette");

  const uint16_t dibBits = bits == 2 ? 4 : static_cast<uint16_t>(bits);
  Dib dib = MakeDib(static_cast<int32_t>(width), static_cast<int32_t>(height), dibBits, count);
  for (UINT i = 0; i < count; ++i) {
    uint8_t* entry = dib.bytes.data() + 40 + 4 * size_t(i);
    // WICColor is 0xAARRGGBB while a DIB entry is stored blue, green, red: 0xFF102030 becomes 30
    // 20 10. The alpha is dropped.
    entry[0] = static_cast<uint8_t>(colors[i]);
    entry[1] = static_cast<uint8_t>(colors[i] >> 8);
    entry[2] = static_cast<uint8_t>(colors[i] >> 16);
  }
  // The leftmost pixel sits in the highest bits. With 2 bits, perByte is 4 and pixel 5 is in byte
  // 1, shifted right by 8 - 2 - 1 * 2 = 4.
  const uint32_t mask = (1u << bits) - 1, perByte = 8 / bits;
  ReadRows(frame, width, height, bits, [&](UINT y, const uint8_t* in) {
    uint8_t* out = dib.row(static_cast<int32_t>(height - 1 - y));
    for (UINT x = 0; x < width; ++x) {
      uint32_t index = (in[x / perByte] >> (8 - bits - (x % perByte) * bits)) & mask;
      if (index >= count)
        throw ImageError("pixel uses palette index " + std::to_string(index) + " but the palette has " +
                         std::to_string(count) + " entries");
      // At an unchanged depth this loop only validates; the packed row is copied whole after it.
      if (dibBits == bits) continue;
      // Even pixels go to the high nibble, odd ones to the low: indices 2 and 3 make 0x23. The OR
      // relies on the row starting out as zeros.
      out[x / 2] = static_cast<uint8_t>(out[x / 2] | (x % 2 ? index : index << 4));
    }
    if (dibBits == bits) std::memcpy(out, in, (size_t(width) * bits + 7) / 8);
  });
  return dib;
}

// Opens the file from memory, checks its size, then picks a path by the pixel format WIC reports,
// with 32-bit BGRA for whatever no earlier test matched. Each path makes a DIB and fills it
// through ReadRows, flipping the row order.
Dib DecodeFrame(ImageFormat format, const std::vector<uint8_t>& file) {
  // Declared ahead of the ComPtrs so that it is destroyed after them: the interfaces must be
  // released before CoUninitialize.
  ComScope com;
  ComPtr<IWICImagingFactory> factory;
  MakeFactory(factory);
  ComPtr<IWICStream> stream;
  Check(factory->CreateStream(stream.GetAddressOf()), "cannot read the file");
  // The stream reads the caller's buffer in place, so file has to stay alive and unchanged until
  // decoding ends. The size must fit a DWORD, which BackendDecode checks.
  Check(stream->InitializeFromMemory(const_cast<BYTE*>(file.data()), static_cast<DWORD>(file.size())),
        "cannot read the file");
  ComPtr<IWICBitmapDecoder> decoder;
  Check(factory->CreateDecoderFromStream(stream.Get(), nullptr, WICDecodeMetadataCacheOnDemand,
                                         decoder.GetAddressOf()),
        "the file is not an image the imaging component reads");
  ComPtr<IWICBitmapFrameDecode> frame;
  // Takes the first frame only, so further pages of a TIFF are ignored.
  Check(decoder->GetFrame(0, frame.GetAddressOf()), "cannot decode the image");
  UINT width = 0, height = 0;
  Check(frame->GetSize(&width, &height), "cannot decode the image");
  // The sides come from the file, so they are bounded before MakeDib allocates by them. The
  // product is taken in 64 bits because two large sides overflow 32.
  if (width == 0 || height == 0 || width > UINT(kMaxSide) || height > UINT(kMaxSide) ||
      int64_t(width) * int64_t(height) > kMaxPixels)
    throw ImageError("image dimensions " + std::to_string(width) + " x " + std::to_string(height) +
                     " are not supported");
  // Counts 3 bytes per pixel whatever the real depth. A 1000-byte file may declare up to 1100 *
  // 1000 + 16777216 = 17877216 bytes, that is 5959072 pixels.
  CheckDeclaredSize(uint64_t(width) * height * 3, file.size(), std::string(FormatName(format)).c_str());

  WICPixelFormatGUID pf{};
  Check(frame->GetPixelFormat(&pf), "cannot decode the image");
  // With -1, as for a TIFF, the tests below go by WIC's pixel format alone.
  const int pngType = format == ImageFormat::kPng ? PngColorType(file) : -1;

  if (Same(pf, GUID_WICPixelFormat1bppIndexed))
    return DecodeIndexed(factory.Get(), frame.Get(), width, height, 1);
  if (Same(pf, GUID_WICPixelFormat2bppIndexed))
    return DecodeIndexed(factory.Get(), frame.Get(), width, height, 2);
  if (Same(pf, GUID_WICPixelFormat4bppIndexed))
    return DecodeIndexed(factory.Get(), frame.Get(), width, height, 4);
  if (Same(pf, GUID_WICPixelFormat8bppIndexed))
    return DecodeIndexed(factory.Get(), frame.Get(), width, height, 8);

  const auto w = static_cast<int32_t>(width), h = static_cast<int32_t>(height);
  // 16-bit grey: the high byte of each sample.
  if (Same(pf, GUID_WICPixelFormat16bppGray)) {
    Dib dib = MakeDib(w, h, 8, 256);
    PutGreyTable(dib);
    ReadRows(frame.Get(), width, height, 16, [&](UINT y, const uint8_t* in) {
      uint8_t* out = dib.row(h - 1 - static_cast<int32_t>(y));
      for (UINT x = 0; x < width; ++x) out[x] = static_cast<uint8_t>(Sample16(in + 2 * x) >> 8);
    });
    return dib;
  }
  // 16-bit colour: the high byte of each sample, blue first as in a DIB.
  const bool rgb48 = Same(pf, GUID_WICPixelFormat48bppRGB), bgr48 = Same(pf, GUID_WICPixelFormat48bppBGR);
  const bool rgba64 = Same(pf, GUID_WICPixelFormat64bppRGBA), bgra64 = Same(pf, GUID_WICPixelFormat64bppBGRA);
  if (rgb48 || bgr48 || rgba64 || bgra64) {
    const UINT channels = rgb48 || bgr48 ? 3 : 4;
    // Alpha is dropped for PNG colour type 2, where it comes from a transparency chunk, and for
    // types 0 and 4, which become 8-bit grey images with no room for it. Type 6 keeps it, as does
    // a four-channel TIFF, whose pngType is -1.
    const bool keepAlpha = channels == 4 && pngType != 2 && pngType != 0 && pngType != 4;
    const bool grey = pngType == 0 || pngType == 4;
    const bool red_first = rgb48 || rgba64;
    Dib dib = grey ? MakeDib(w, h, 8, 256) : MakeDib(w, h, keepAlpha ? 32 : 24, 0);
    if (grey) PutGreyTable(dib);
    const size_t outChannels = grey ? 1 : keepAlpha ? 4 : 3;
    ReadRows(frame.Get(), width, height, 16 * channels, [&](UINT y, const uint8_t* in) {
      uint8_t* out = dib.row(h - 1 - static_cast<int32_t>(y));
      for (UINT x = 0; x < width; ++x) {
        const uint8_t* p = in + 2 * channels * x;
        uint8_t c0 = static_cast<uint8_t>(Sample16(p) >> 8), c1 = static_cast<uint8_t>(Sample16(p + 2) >> 8);
        uint8_t c2 = static_cast<uint8_t>(Sample16(p + 4) >> 8);
        uint8_t* q = out + outChannels * x;
        if (grey) {
          q[0] = c0;
          continue;
        }
        // Swaps the outer samples of red-first formats: red 0x1234, green 0x5678, blue 0x9ABC are
        // stored as 9A 56 12.
        q[0] = red_first ? c2 : c0;
        q[1] = c1;
        q[2] = red_first ? c0 : c2;
        if (keepAlpha) q[3] = static_cast<uint8_t>(Sample16(p + 6) >> 8);
      }
    });
    return dib;
  }

  // Grey of 1 to 8 bits, widened by repeating the sample's bits as PNG readers do.
  const bool greyFormat = Same(pf, GUID_WICPixelFormatBlackWhite) || Same(pf, GUID_WICPixelFormat2bppGray) ||
                          Same(pf, GUID_WICPixelFormat4bppGray) || Same(pf, GUID_WICPixelFormat8bppGray);
  if (greyFormat) {
    ComPtr<IWICBitmapSource> grey;
    Check(WICConvertBitmapSource(GUID_WICPixelFormat8bppGray, frame.Get(), grey.GetAddressOf()),
          "cannot convert the image");
    Dib dib = MakeDib(w, h, 8, 256);
    PutGreyTable(dib);
    ReadRows(grey.Get(), width, height, 8, [&](UINT y, const uint8_t* in) {
      std::memcpy(dib.row(h - 1 - static_cast<int32_t>(y)), in, width);
    });
    return dib;
  }

  // Everything else through 32-bit BGRA. Whether alpha is kept follows the
  // file's colour type for PNG (WIC adds alpha for a transparency chunk, which
  // the tool ignores) and the decoded format otherwise.
  bool alpha = Same(pf, GUID_WICPixelFormat32bppBGRA) || Same(pf, GUID_WICPixelFormat32bppRGBA) ||
               Same(pf, GUID_WICPixelFormat32bppPBGRA) || Same(pf, GUID_WICPixelFormat32bppPRGBA);
  if (pngType >= 0) alpha = pngType == 6;
  const bool grey = pngType == 0 || pngType == 4;
  ComPtr<IWICBitmapSource> bgra;
  // The conversion also undoes premultiplied alpha for the PBGRA and PRGBA formats, so colours are
  // stored as straight values.
  Check(WICConvertBitmapSource(GUID_WICPixelFormat32bppBGRA, frame.Get(), bgra.GetAddressOf()),
        "cannot convert the image");
  Dib dib = grey ? MakeDib(w, h, 8, 256) : MakeDib(w, h, alpha ? 32 : 24, 0);
  if (grey) PutGreyTable(dib);
  // Bytes kept of each B, G, R, A source pixel: the first alone for grey, where the three colours
  // are equal, B, G and R for 24 bits, and all four for 32.
  const size_t outChannels = grey ? 1 : alpha ? 4 : 3;
  ReadRows(bgra.Get(), width, height, 32, [&](UINT y, const uint8_t* in) {
    uint8_t* out = dib.row(h - 1 - static_cast<int32_t>(y));
    if (outChannels == 4) {
      std::memcpy(out, in, size_t(width) * 4);
      return;
    }
    for (UINT x = 0; x < width; ++x)
      std::memcpy(out + outChannels * x, in + 4 * size_t(x), outChannels);
  });
  return dib;
}

// Anything but PNG and JPEG gets the TIFF container, so the caller must pass only formats the
// backend handles.
const GUID& ContainerOf(ImageFormat format) {
  switch (format) {
    case ImageFormat::kPng: return GUID_ContainerFormatPng;
    case ImageFormat::kJpeg: return GUID_ContainerFormatJpeg;
    default: return GUID_ContainerFormatTiff;
  }
}

// A picture as WIC takes it: top-down rows in one of its formats.
struct WicPicture {
  WICPixelFormatGUID format;
  UINT bitsPerPixel;
  bool indexed;
};

// Chooses a WIC format whose row layout equals the DIB's, so BackendEncode can copy rows without
// converting them; the one exception is 32 bits to JPEG, where the fourth byte is dropped. Depths
// without a match throw.
WicPicture PictureFormatFor(const DibView& dib, ImageFormat format) {
  const uint16_t bits = dib.bitCount();
  if (format == ImageFormat::kJpeg) {
    // JPEG holds grey or colour; a palette's indices are written as grey levels,
    // as the Linux backend writes them.
    if (bits == 8) return {GUID_WICPixelFormat8bppGray, 8, false};
    if (bits == 24 || bits == 32) return {GUID_WICPixelFormat24bppBGR, 24, false};
    throw ImageError("cannot write a " + std::to_string(bits) + "-bit image as JPEG");
  }
  switch (bits) {
    case 1: return {GUID_WICPixelFormat1bppIndexed, 1, true};
    case 4: return {GUID_WICPixelFormat4bppIndexed, 4, true};
    case 8: return {GUID_WICPixelFormat8bppIndexed, 8, true};
    case 24: return {GUID_WICPixelFormat24bppBGR, 24, false};
    case 32: return {GUID_WICPixelFormat32bppBGRA, 32, false};
    default: break;
  }
  throw ImageError("cannot write a " + std::to_string(bits) + "-bit image as " +
                   std::string(FormatName(format)));
}

// Must run between CreateNewFrame, which supplies the property bag, and the frame's Initialize,
// which reads it. Quality is a float from 0 to 1: 90 becomes 0.9, while 0 is clamped to 1 and
// becomes 0.01.
void SetQuality(IPropertyBag2* options, ImageFormat format, const CodecOptions& codec) {
  if (format != ImageFormat::kJpeg || !options) return;
  PROPBAG2 name{};
  name.pstrName = const_cast<LPOLESTR>(L"ImageQuality");
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_R4;
  value.fltVal = float(std::clamp(codec.jpegQuality, 1, 100)) / 100.0f;
  options->Write(1, &name, &value);  // an encoder without the option keeps its default
}

}  // namespace

Dib BackendDecode(ImageFormat format, const std::vector<uint8_t>& file) {
  if (file.size() > 0xFFFFFFFFu) throw ImageError("the file is too large");
  return DecodeFrame(format, file);
}

// Describes the picture to a frame, writes its rows top-down into an in-memory stream, commits,
// and copies the finished bytes out. WIC expects these calls in this order.
std::vector<uint8_t> BackendEncode(const DibView& dib, ImageFormat format, const CodecOptions& options) {
  if (dib.compression() != 0)
    throw ImageError("this image holds colour-space-converted pixels; only BMP keeps its tag (use a .bmp output)");
  const WicPicture picture = PictureFormatFor(dib, format);
  const UINT width = static_cast<UINT>(dib.width()), height = static_cast<UINT>(dib.height());

  ComScope com;
  ComPtr<IWICImagingFactory> factory;
  MakeFactory(factory);
  ComPtr<IStream> memory;
  // TRUE makes the stream free its memory block when it is released, so the result has to be
  // copied out while the stream is still alive.
  Check(CreateStreamOnHGlobal(nullptr, TRUE, memory.GetAddressOf()), "cannot encode the image");
  ComPtr<IWICBitmapEncoder> encoder;
  Check(factory->CreateEncoder(ContainerOf(format), nullptr, encoder.GetAddressOf()),
        "cannot encode the image");
  Check(encoder->Initialize(memory.Get(), WICBitmapEncoderNoCache), "cannot encode the image");
  ComPtr<IWICBitmapFrameEncode> frame;
  ComPtr<IPropertyBag2> frameOptions;
  Check(encoder->CreateNewFrame(frame.GetAddressOf(), frameOptions.GetAddressOf()),
        "cannot encode the image");
  SetQuality(frameOptions.Get(), format, options);
  Check(frame->Initialize(frameOptions.Get()), "cannot encode the image");
  Check(frame->SetSize(width, height), "cannot encode the image");
  WICPixelFormatGUID chosen = picture.format;
  // SetPixelFormat does not fail on a format the encoder lacks; it replaces chosen with the
  // nearest one it has. Rows laid out for picture.format would then be misread, hence the
  // comparison below.
  Check(frame->SetPixelFormat(&chosen), "cannot encode the image");
  if (!IsEqualGUID(chosen, picture.format))
    throw ImageError("the imaging component cannot write this depth as " + std::string(FormatName(format)));

  if (picture.indexed) {
    const uint32_t entries = std::min<uint32_t>(dib.colorTableEntries(), 1u << dib.bitCount());
    std::vector<WICColor> colors(entries);
    for (uint32_t i = 0; i < entries; ++i) {
      const uint8_t* c = dib.colorTable() + 4 * i;
      // Table bytes 10 20 30 (blue, green, red) become 0xFF302010, with alpha set to opaque.
      colors[i] = 0xFF000000u | (uint32_t(c[2]) << 16) | (uint32_t(c[1]) << 8) | c[0];
    }
    ComPtr<IWICPalette> palette;
    Check(factory->CreatePalette(palette.GetAddressOf()), "cannot encode the palette");
    Check(palette->InitializeCustom(colors.data(), entries), "cannot encode the palette");
    Check(frame->SetPalette(palette.Get()), "cannot encode the palette");
  }

  // A 24-bit row of 10 pixels has 30 bytes here but 32 in the DIB, whose rows are padded to 4
  // bytes; WIC is given the packed length.
  const size_t rowBytes = (size_t(width) * picture.bitsPerPixel + 7) / 8;
  std::vector<uint8_t> row(rowBytes);
  const bool dropFourth = dib.bitCount() == 32 && picture.bitsPerPixel == 24;
  for (UINT y = 0; y < height; ++y) {
    if ((y & 127) == 0) ReportIoProgress("encoding", double(y) / height);
    const uint8_t* in = dib.row(static_cast<int32_t>(height - 1 - y));  // DIB rows run bottom-up
    if (dropFourth)
      for (UINT x = 0; x < width; ++x) std::memcpy(row.data() + 3 * size_t(x), in + 4 * size_t(x), 3);
    else
      std::memcpy(row.data(), in, rowBytes);
    Check(frame->WritePixels(1, static_cast<UINT>(rowBytes), static_cast<UINT>(rowBytes), row.data()),
          "cannot encode the image");
  }
  // The frame has to be committed before the encoder, and both before the stream is read, or the
  // file is incomplete.
  Check(frame->Commit(), "cannot encode the image");
  Check(encoder->Commit(), "cannot encode the image");

  HGLOBAL global = nullptr;
  Check(GetHGlobalFromStream(memory.Get(), &global), "cannot encode the image");
  STATSTG stat{};
  // The stream's size is the file's length; the memory block behind it may be larger, so
  // GlobalSize would not do.
  Check(memory->Stat(&stat, STATFLAG_NONAME), "cannot encode the image");
  const auto size = static_cast<size_t>(stat.cbSize.QuadPart);
  std::vector<uint8_t> out(size);
  void* bytes = GlobalLock(global);
  if (!bytes) throw ImageError("cannot encode the image");
  std::memcpy(out.data(), bytes, size);
  GlobalUnlock(global);
  return out;
}

}  // namespace rastello
