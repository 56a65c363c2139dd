// Digests of every per-pixel conversion's outputs over its whole input range,
// of the gamma correction's byte tables, and of the sample photographs as the
// tests decode them (libpng on Linux, the system's imaging component on
// Windows), for comparing two builds of the library byte for byte.
//
//   parity_digest                     one line per export: "<name> <digest>"
//   parity_digest --dump NAME FILE    every output of one export, raw, in input order
//   parity_digest --differences NAME FILE
//                                     inputs whose output differs from such a dump
//
// Three-byte sources run through all 2^24 inputs. Four-byte (CMYK) sources run
// through 2^24 inputs spread over the 2^32 with the fixed stride 257, which
// changes every byte from one input to the next.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "rastellox/rastellox.h"
#include "test_dib.h"

namespace {

constexpr uint32_t kInputs = 1u << 24;
constexpr uint32_t kCmykStride = 257;

using Pixel3Fn = BYTE*(RX_CALL*)(BYTE*, const BYTE*);
using ToCmykFn = DWORD(RX_CALL*)(const BYTE*);

struct Export {
  const char* name;
  Pixel3Fn pixel3;   // (out, in) form, or null
  ToCmykFn toCmyk;   // by-value CMYK result, or null
  bool cmykSource;   // four input bytes
};

#define RX_P3(name) {#name, name, nullptr, false}
#define RX_P3_FROM_CMYK(name) {#name, name, nullptr, true}
#define RX_TO_CMYK(name) {#name, nullptr, name, false}
const Export kExports[] = {
    RX_P3_FROM_CMYK(CMYKtoCMY), RX_P3_FROM_CMYK(CMYKtoHSI), RX_P3_FROM_CMYK(CMYKtoHSV),
    RX_P3_FROM_CMYK(CMYKtoLAB), RX_P3_FROM_CMYK(CMYKtoRGB), RX_P3_FROM_CMYK(CMYKtoXYZ),
    RX_P3_FROM_CMYK(CMYKtoYIQ), RX_P3_FROM_CMYK(CMYKtoYUV),
    RX_TO_CMYK(CMYtoCMYK), RX_P3(CMYtoHSI), RX_P3(CMYtoHSV), RX_P3(CMYtoLAB), RX_P3(CMYtoRGB),
    RX_P3(CMYtoXYZ), RX_P3(CMYtoYIQ), RX_P3(CMYtoYUV),
    RX_P3(HSItoCMY), RX_TO_CMYK(HSItoCMYK), RX_P3(HSItoHSV), RX_P3(HSItoLAB), RX_P3(HSItoRGB),
    RX_P3(HSItoXYZ), RX_P3(HSItoYIQ), RX_P3(HSItoYUV),
    RX_P3(HSVtoCMY), RX_TO_CMYK(HSVtoCMYK), RX_P3(HSVtoHSI), RX_P3(HSVtoLAB), RX_P3(HSVtoRGB),
    RX_P3(HSVtoXYZ), RX_P3(HSVtoYIQ), RX_P3(HSVtoYUV),
    RX_P3(LABtoCMY), RX_TO_CMYK(LABtoCMYK), RX_P3(LABtoHSI), RX_P3(LABtoHSV), RX_P3(LABtoRGB),
    RX_P3(LABtoXYZ), RX_P3(LABtoYIQ), RX_P3(LABtoYUV),
    RX_P3(RGBtoCMY), RX_TO_CMYK(RGBtoCMYK), RX_P3(RGBtoHSI), RX_P3(RGBtoHSV), RX_P3(RGBtoLAB),
    RX_P3(RGBtoXYZ), RX_P3(RGBtoYIQ), RX_P3(RGBtoYUV),
    RX_P3(XYZtoCMY), RX_TO_CMYK(XYZtoCMYK), RX_P3(XYZtoHSI), RX_P3(XYZtoHSV), RX_P3(XYZtoLAB),
    RX_P3(XYZtoRGB), RX_P3(XYZtoYIQ), RX_P3(XYZtoYUV),
    RX_P3(YIQtoCMY), RX_TO_CMYK(YIQtoCMYK), RX_P3(YIQtoHSI), RX_P3(YIQtoHSV), RX_P3(YIQtoLAB),
    RX_P3(YIQtoRGB), RX_P3(YIQtoXYZ), RX_P3(YIQtoYUV),
    RX_P3(YUVtoCMY), RX_TO_CMYK(YUVtoCMYK), RX_P3(YUVtoHSI), RX_P3(YUVtoHSV), RX_P3(YUVtoLAB),
    RX_P3(YUVtoRGB), RX_P3(YUVtoXYZ), RX_P3(YUVtoYIQ),
};
#undef RX_P3
#undef RX_P3_FROM_CMYK
#undef RX_TO_CMYK

// 64-bit FNV-1a.
struct Fnv {
  uint64_t value = 0xcbf29ce484222325ull;
  void Add(const BYTE* bytes, size_t n) {
    for (size_t i = 0; i < n; ++i) value = (value ^ bytes[i]) * 0x100000001b3ull;
  }
};

size_t OutputBytes(const Export& e) { return e.toCmyk ? 4 : 3; }

// Output of input number k, written to `out` (3 or 4 bytes).
void Convert(const Export& e, uint32_t k, BYTE* out) {
  BYTE in[4];
  if (e.cmykSource) {
    const uint32_t v = k * kCmykStride;
    in[0] = BYTE(v >> 24);
    in[1] = BYTE(v >> 16);
    in[2] = BYTE(v >> 8);
    in[3] = BYTE(v);
  } else {
    in[0] = BYTE(k >> 16);
    in[1] = BYTE(k >> 8);
    in[2] = BYTE(k);
    in[3] = 0;
  }
  if (e.toCmyk) {
    const DWORD cmyk = e.toCmyk(in);
    for (int i = 0; i < 4; ++i) out[i] = BYTE(cmyk >> (8 * i));  // C, M, Y, K
  } else {
    e.pixel3(out, in);
  }
}

uint64_t DigestOf(const Export& e) {
  Fnv fnv;
  BYTE out[4];
  for (uint32_t k = 0; k < kInputs; ++k) {
    Convert(e, k, out);
    fnv.Add(out, OutputBytes(e));
  }
  return fnv.value;
}

// The gamma tables through the export itself: a 256 x 1 grey ramp corrected
// with every gamma the export accepts, 10 to 500, in all three channels.
uint64_t GammaDigest() {
  constexpr int kWidth = 256;
  constexpr size_t kStride = kWidth * 3;  // a multiple of 4
  Fnv fnv;
  for (UINT gamma = 10; gamma <= 500; ++gamma) {
    HGLOBAL source = GlobalAlloc(GHND, 40 + kStride);
    auto* p = static_cast<BYTE*>(GlobalLock(source));
    BITMAPINFOHEADER header{};
    header.biSize = 40;
    header.biWidth = kWidth;
    header.biHeight = 1;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biSizeImage = kStride;
    std::memcpy(p, &header, sizeof header);
    for (int x = 0; x < kWidth; ++x) std::memset(p + 40 + 3 * x, x, 3);
    GlobalUnlock(source);
    HGLOBAL result = GammaCorrection(source, gamma, gamma, gamma, 0, nullptr);
    if (!result) {
      std::fprintf(stderr, "GammaCorrection %u failed with status %lu\n", gamma,
                   static_cast<unsigned long>(GetLastColorConvertError()));
      fnv.Add(reinterpret_cast<const BYTE*>("failed"), 6);
    } else {
      const auto* r = static_cast<const BYTE*>(GlobalLock(result));
      fnv.Add(r + 40, kStride);
      GlobalUnlock(result);
      GlobalFree(result);
    }
    GlobalFree(source);
  }
  return fnv.value;
}

const Export* Find(const char* name) {
  for (const Export& e : kExports)
    if (std::strcmp(e.name, name) == 0) return &e;
  std::fprintf(stderr, "no per-pixel export named %s\n", name);
  return nullptr;
}

int Dump(const char* name, const char* path) {
  const Export* e = Find(name);
  if (!e) return 2;
  std::FILE* file = std::fopen(path, "wb");
  if (!file) return 2;
  std::vector<BYTE> outputs(size_t(kInputs) * OutputBytes(*e));
  for (uint32_t k = 0; k < kInputs; ++k) Convert(*e, k, outputs.data() + size_t(k) * OutputBytes(*e));
  const bool ok = std::fwrite(outputs.data(), 1, outputs.size(), file) == outputs.size();
  return std::fclose(file) == 0 && ok ? 0 : 2;
}

int Differences(const char* name, const char* path) {
  const Export* e = Find(name);
  if (!e) return 2;
  std::FILE* file = std::fopen(path, "rb");
  if (!file) return 2;
  const size_t size = OutputBytes(*e);
  std::vector<BYTE> theirs(size_t(kInputs) * size);
  const bool complete = std::fread(theirs.data(), 1, theirs.size(), file) == theirs.size();
  std::fclose(file);
  if (!complete) return 2;
  uint32_t differing = 0;
  BYTE out[4];
  for (uint32_t k = 0; k < kInputs; ++k) {
    Convert(*e, k, out);
    const BYTE* other = theirs.data() + size_t(k) * size;
    if (std::memcmp(out, other, size) != 0) {
      if (differing < 5)
        std::printf("  input #%u: here %u %u %u, there %u %u %u\n", k, out[0], out[1], out[2],
                    other[0], other[1], other[2]);
      ++differing;
    }
  }
  std::printf("%s: %u of %u inputs differ\n", name, differing, kInputs);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--dump") == 0) return Dump(argv[2], argv[3]);
  if (argc == 4 && std::strcmp(argv[1], "--differences") == 0) return Differences(argv[2], argv[3]);
  if (argc != 1) {
    std::fprintf(stderr, "usage: parity_digest [--dump|--differences NAME FILE]\n");
    return 2;
  }
  constexpr size_t kCount = sizeof kExports / sizeof kExports[0];
  static_assert(kCount == 72);
  std::vector<uint64_t> digests(kCount);
  std::atomic<size_t> next{0};
  std::vector<std::thread> workers;
  const unsigned threads = std::thread::hardware_concurrency() ? std::thread::hardware_concurrency() : 2;
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      for (size_t i; (i = next++) < kCount;) digests[i] = DigestOf(kExports[i]);
    });
  }
  for (auto& w : workers) w.join();
  for (size_t i = 0; i < kCount; ++i)
    std::printf("%s %016llx\n", kExports[i].name, static_cast<unsigned long long>(digests[i]));
  std::printf("GammaCorrection %016llx\n", static_cast<unsigned long long>(GammaDigest()));
  for (const std::string& name : rxtest::SampleNames()) {
    const rxtest::Image image = rxtest::LoadSample(name);
    Fnv fnv;
    fnv.Add(image.rows.data(), image.rows.size());
    std::printf("sample:%s %dx%d %016llx\n", name.c_str(), image.width, image.height,
                static_cast<unsigned long long>(fnv.value));
  }
  return 0;
}
