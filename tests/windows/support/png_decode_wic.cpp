// PNG decoding for the Windows test programs, with the system's imaging component
// (WIC) in place of libpng, which has no Windows build among the packages the
// cross build uses. Same result as the libpng decoder: 8-bit blue, green, red,
// with grey images expanded to three equal channels, rows bottom-up. The image
// is converted to 32-bit BGR first, the one target every source format converts
// to (grey to 24-bit BGR is not offered everywhere), and the fourth byte dropped.
#include <wincodec.h>
#include <windows.h>
#include <wrl/client.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "test_dib.h"

namespace rxtest {

namespace {

// Releases the interface when it goes out of scope.
using Microsoft::WRL::ComPtr;

void Check(HRESULT result, const std::string& what, const std::string& path) {
  if (FAILED(result)) {
    char code[16];
    std::snprintf(code, sizeof code, "%08lX", static_cast<unsigned long>(result));
    throw std::runtime_error(what + " " + path + ": HRESULT 0x" + code);
  }
}

std::wstring Widen(const std::string& text) {
  int units = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  std::wstring wide(static_cast<size_t>(units > 0 ? units : 1), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), units);
  wide.resize(wcslen(wide.c_str()));
  return wide;
}

}  // namespace

Image DecodePng(const std::string& path) {
  // Each thread needs COM; a thread that already has it in another mode is fine.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  const bool ownCom = SUCCEEDED(com);

  Image image;
  {
    ComPtr<IWICImagingFactory> factory;
    Check(
        CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                         IID_IWICImagingFactory, reinterpret_cast<void**>(factory.GetAddressOf())),
        "cannot start the imaging component for", path);
    ComPtr<IWICBitmapDecoder> decoder;
    Check(
        factory->CreateDecoderFromFilename(Widen(path).c_str(), nullptr, GENERIC_READ,
                                           WICDecodeMetadataCacheOnDemand, decoder.GetAddressOf()),
        "cannot read", path);
    ComPtr<IWICBitmapFrameDecode> frame;
    Check(decoder->GetFrame(0, frame.GetAddressOf()), "cannot decode", path);
    ComPtr<IWICBitmapSource> bgr;
    Check(WICConvertBitmapSource(GUID_WICPixelFormat32bppBGR, frame.Get(), bgr.GetAddressOf()),
          "cannot convert", path);
    UINT width = 0, height = 0;
    Check(bgr->GetSize(&width, &height), "cannot measure", path);

    const UINT quads = width * 4;
    std::vector<uint8_t> top(size_t(quads) * height);
    Check(bgr->CopyPixels(nullptr, quads, static_cast<UINT>(top.size()), top.data()),
          "cannot decode", path);
    image = BlankImage(static_cast<int32_t>(width), static_cast<int32_t>(height), 24);
    for (int32_t y = 0; y < image.height; ++y) {  // PNG rows are top-down, DIB rows bottom-up
      const uint8_t* from = top.data() + size_t(y) * quads;
      uint8_t* to = image.row(image.height - 1 - y);
      for (UINT x = 0; x < width; ++x) std::memcpy(to + 3 * x, from + 4 * x, 3);
    }
  }
  if (ownCom) CoUninitialize();
  return image;
}

}  // namespace rxtest
