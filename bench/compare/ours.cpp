// The library's side of the comparison: every export family called through the
// exported functions, as a caller links them.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "compare/cases.h"
#include "compare/kernels.h"
#include "rastellox/rastellox.h"

namespace rxbench {
namespace {

using Bytes = std::vector<uint8_t>;

// One row for each colour model that the conversion cases are built from. A null function pointer
// means there is no such export to call, and AddConversions then leaves out the cases that would
// need it. The forward per-pixel exports come in two shapes: fromRgb writes through a pointer,
// while fromRgbQuad returns four channels packed in a DWORD.
struct Model {
  UINT id;
  const char* key;
  // Sizes the output of a conversion to the model and strides through a buffer of it: 100 pixels
  // take 300 bytes as yuv and 400 as cmyk.
  size_t bytes;  // per pixel in a buffer of the model
  BYTE* (*fromRgb)(BYTE*, const BYTE*);
  DWORD (*fromRgbQuad)(const BYTE*);
  BYTE* (*toRgb)(BYTE*, const BYTE*);
};

// A row with fromRgb set must have 3 bytes per pixel and a row with fromRgbQuad must have 4,
// because the per-pixel loop in AddConversions has those strides written in.
const Model kModels[] = {
    {2, "yuv", 3, RGBtoYUV, nullptr, YUVtoRGB},     {3, "cmy", 3, RGBtoCMY, nullptr, CMYtoRGB},
    {4, "cmyk", 4, nullptr, RGBtoCMYK, CMYKtoRGB},  {5, "yiq", 3, RGBtoYIQ, nullptr, YIQtoRGB},
    {6, "hsv", 3, RGBtoHSV, nullptr, HSVtoRGB},     {7, "hsi", 3, RGBtoHSI, nullptr, HSItoRGB},
    {8, "xyz", 3, RGBtoXYZ, nullptr, XYZtoRGB},     {9, "lab", 3, RGBtoLAB, nullptr, LABtoRGB},
    {10, "cmyk.ucr", 4, nullptr, nullptr, nullptr},  // a target only
};

// The subject's pixels as an RGB buffer, and the same converted to the model.
const Bytes& RgbBuffer(Subject& s) {
  return s.Keep<Bytes>("rgb", [&] { return Packed(s.colour(), "RGB"); });
}
// Null when the conversion fails.
const Bytes* ModelBuffer(Subject& s, const Model& m) {
  // The maker asks for the "rgb" buffer while "model" is still being made, so Keep is entered a
  // second time from inside its own callback. The key does not carry the model's id.
  const Bytes& converted = s.Keep<Bytes>("model", [&] {
    const Bytes& rgb = RgbBuffer(s);
    Bytes out(size_t(s.pixels()) * m.bytes);
    // The count passed is the source length in bytes, not pixels, and a negative return means
    // failure. Clearing the buffer turns that failure into an empty vector, which is reported
    // below as null.
    if (ConvertColorSpace(rgb.data(), out.data(), int(rgb.size()), 1, m.id, 0, nullptr) < 0)
      out.clear();
    return out;
  });
  return converted.empty() ? nullptr : &converted;
}

// Adds up to six cases per model: three from RGB and three back, through a whole image, a packed
// buffer and single pixels. The outer lambda of a case prepares its inputs, and the function it
// returns does just the conversion, so buffers and source images are made outside the repeated
// work. Eight models get all six cases and cmyk.ucr gets two, 50 in total.
void AddConversions(std::vector<Case>& cases) {
  for (const Model& model : kModels) {
    // The lambdas capture this copy by value, so a stored case does not depend on the loop
    // variable.
    const Model m = model;
    const std::string to = std::string("rgb2") + m.key, back = std::string(m.key) + "2rgb";
    cases.push_back({to, "ours", "ConvertDIBColorSpace 1 -> " + std::to_string(m.id),
                     [m](Subject& s) {
                       HGLOBAL source = s.Dib24();
                       return BlockCall([m, source] {
                         return ConvertDIBColorSpace(source, 1, m.id, 0, nullptr);
                       });
                     }});
    cases.push_back({to, "ours.buffer", "ConvertColorSpace on a packed RGB buffer",
                     [m](Subject& s) -> Call {
                       const Bytes& rgb = RgbBuffer(s);
                       Bytes& out = s.Keep<Bytes>(
                           "out", [&] { return Bytes(size_t(s.pixels()) * m.bytes); });
                       // The buffers are captured by reference, so they must stay at the same
                       // address for as long as the returned call is in use. The model is copied.
                       return [m, &rgb, &out] {
                         // Success is a return equal to the number of source bytes. For a cmyk
                         // target that is still 3 per pixel, although 4 per pixel are written.
                         return ConvertColorSpace(rgb.data(), out.data(), int(rgb.size()), 1, m.id,
                                                  0, nullptr) == int(rgb.size());
                       };
                     }});
    // True for all but cmyk.ucr, which has no per-pixel export.
    if (m.fromRgb != nullptr || m.fromRgbQuad != nullptr) {
      cases.push_back({to, "ours.pixel", "the per-pixel export called for every pixel",
                       [m](Subject& s) -> Call {
                         const Bytes& rgb = RgbBuffer(s);
                         const size_t n = size_t(s.pixels());
                         Bytes& out = s.Keep<Bytes>("out", [&] { return Bytes(n * m.bytes); });
                         return [m, n, &rgb, &out] {
                           if (m.fromRgb != nullptr) {
                             for (size_t i = 0; i < n; ++i) m.fromRgb(&out[3 * i], &rgb[3 * i]);
                           } else {
                             for (size_t i = 0; i < n; ++i) {
                               // Source and target advance by different strides: pixel 2 is read
                               // from bytes 6 to 8 and stored in bytes 8 to 11. The memcpy stores
                               // the DWORD without needing an aligned address or a pointer cast.
                               const DWORD cmyk = m.fromRgbQuad(&rgb[3 * i]);
                               std::memcpy(&out[4 * i], &cmyk, 4);
                             }
                           }
                           // Makes the compiler treat the written buffer as observed, so the
                           // stores of the loop cannot be dropped.
                           benchmark::ClobberMemory();
                           return true;
                         };
                       }});
    }
    // A model that is a target only has no way back, so the remaining three cases are skipped.
    if (m.toRgb == nullptr) continue;
    cases.push_back(
        {back, "ours", "ConvertDIBColorSpace " + std::to_string(m.id) + " -> 1",
         [m](Subject& s) -> Call {
           // The source of the way back is itself made by the library, once during set-up. The
           // kept Block holds the handle and the call below borrows it.
           HGLOBAL source = s.Keep<Block>("dib", [&] {
                               return ConvertDIBColorSpace(s.Dib24(), 1, m.id, 0, nullptr);
                             }).get();
           // A failed preparation yields an empty Call instead of one that would convert a null
           // handle.
           if (source == nullptr) return nullptr;
           return BlockCall([m, source] { return ConvertDIBColorSpace(source, m.id, 1, 0, nullptr); });
         }});
    cases.push_back({back, "ours.buffer", "ConvertColorSpace on a packed buffer of the model",
                     [m](Subject& s) -> Call {
                       const Bytes* source = ModelBuffer(s, m);
                       if (source == nullptr) return nullptr;
                       Bytes& out =
                           s.Keep<Bytes>("out", [&] { return Bytes(size_t(s.pixels()) * 3); });
                       // Counts bytes of the model's buffer: 100 cmyk pixels give 400 here, while
                       // the RGB output holds 300.
                       const int count = int(source->size());
                       return [m, source, count, &out] {
                         return ConvertColorSpace(source->data(), out.data(), count, m.id, 1, 0,
                                                  nullptr) == count;
                       };
                     }});
    cases.push_back({back, "ours.pixel", "the per-pixel export called for every pixel",
                     [m](Subject& s) -> Call {
                       const Bytes* source = ModelBuffer(s, m);
                       if (source == nullptr) return nullptr;
                       const size_t n = size_t(s.pixels());
                       Bytes& out = s.Keep<Bytes>("out", [&] { return Bytes(n * 3); });
                       return [m, n, source, &out] {
                         for (size_t i = 0; i < n; ++i)
                           m.toRgb(&out[3 * i], source->data() + m.bytes * i);
                         benchmark::ClobberMemory();
                         return true;
                       };
                     }});
  }
}

// Splits into channel images and merges them back, in RGB and in HSV.
void AddChannels(std::vector<Case>& cases) {
  // Id 1 is RGB and keeps the plain job names. Id 6 is HSV, as in kModels, and gets the ".hsv"
  // suffix.
  for (BYTE id : {BYTE(1), BYTE(6)}) {
    const std::string suffix = id == 1 ? "" : ".hsv";
    cases.push_back({"split" + suffix, "ours", "SplitColorChannels, id " + std::to_string(id),
                     [id](Subject& s) -> Call {
                       HGLOBAL source = s.Dib24();
                       return [id, source] {
                         HGLOBAL channels[4] = {};
                         const int n = SplitColorChannels(source, channels, id);
                         // Freeing the channel images belongs to the measured call, so repeated
                         // runs do not pile up blocks. A zero or negative count skips the loop,
                         // and the comparison below then reports failure.
                         for (int c = 0; c < n; ++c) GlobalFree(channels[c]);
                         return n == 3;
                       };
                     }});
    cases.push_back(
        {"merge" + suffix, "ours",
         "MergeColorChannels into a 24-bit image, id " + std::to_string(id),
         [id](Subject& s) -> Call {
           // Keeps the channel handles in two forms: h is what the merge call takes, and blocks
           // holds them as owned objects. The shared pointers let the struct be copied or moved
           // without duplicating a Block.
           struct Channels {
             std::vector<std::shared_ptr<Block>> blocks;
             HGLOBAL h[4] = {};
           };
           Channels& ch = s.Keep<Channels>("channels", [&] {
             Channels made;
             const int n = SplitColorChannels(s.Dib24(), made.h, id);
             for (int c = 0; c < n; ++c) made.blocks.push_back(std::make_shared<Block>(made.h[c]));
             return made;
           });
           // The merge writes into its target, so the target is a separate image and not the one
           // that was split.
           HGLOBAL target = s.Keep<Block>("target", [&] { return MakeDib(s.colour()); }).get();
           // Anything but three channels means the split failed or was incomplete, and the merge
           // would then be handed null handles.
           if (ch.blocks.size() != 3 || target == nullptr) return nullptr;
           return [id, &ch, target] {
             return MergeColorChannels(ch.h[0], ch.h[1], ch.h[2], nullptr, target, id) == 1;
           };
         }});
  }
}

void AddAdjustments(std::vector<Case>& cases) {
  // Takes a plain function pointer, so the lambdas passed in cannot capture and carry their
  // settings as literals. The stored case copies that pointer and keeps no reference to this
  // function's locals.
  const auto add = [&](const char* job, const char* note, HGLOBAL (*call)(HGLOBAL)) {
    cases.push_back({job, "ours", note, [call](Subject& s) {
                       HGLOBAL source = s.Dib24();
                       return BlockCall([call, source] { return call(source); });
                     }});
  };
  add("gamma", "GammaCorrection 45, 180, 300",
      [](HGLOBAL h) { return GammaCorrection(h, 45, 180, 300, 0, nullptr); });
  add("brightness-contrast", "ColorBrightnessContrast -33, 37",
      [](HGLOBAL h) { return ColorBrightnessContrast(h, -33, 37, 0); });
  add("desaturate", "Desaturate", [](HGLOBAL h) { return Desaturate(h, 0, nullptr); });
  add("hue-saturation", "ColorHueSaturation 90 degrees, +40, -20, every hue",
      [](HGLOBAL h) { return ColorHueSaturation(h, 90, 40, -20, 0, 0, 0, nullptr); });
  add("cmyk-levels", "ColorCMYKLevels 14, -30, 60, -20",
      [](HGLOBAL h) { return ColorCMYKLevels(h, 14, -30, 60, -20, 0, nullptr); });
  add("replace-colour", "ReplaceColor around (160, 120, 60), tolerance 60", [](HGLOBAL h) {
    // The colour's fields are filled as 60, 120, 160, the reverse of the order in the note.
    return ReplaceColor(h, RastelloColor{60, 120, 160}, RastelloTolerance{60, 60, 60}, 142, -60, 25,
                        0, nullptr);
  });
}

void AddFilters(std::vector<Case>& cases) {
  struct Filter {
    const char* job;
    WORD kind, size;
  };
  // Kind 1 takes the caller's coefficients. The names blur3, sharpen3 and average7 are also names
  // that BuiltinKernel accepts.
  const Filter filters[] = {
      {"user3", 1, 3},    {"user5", 1, 5},    {"user7", 1, 7},         {"average3", 3, 3},
      {"average5", 3, 5}, {"average7", 3, 7}, {"blur3", 4, 3},         {"blur5", 4, 5},
      {"sharpen3", 5, 3}, {"sharpen5", 5, 5}, {"sharpen-more3", 6, 3}, {"sharpen-more5", 6, 5},
  };
  for (const Filter& filter : filters) {
    // The table is local to this function while the cases live on after it returns, so each case
    // needs its own copy of the row.
    const Filter f = filter;
    cases.push_back({f.job, "ours",
                     "ColorConvolutionW kind " + std::to_string(f.kind) + ", size " +
                         std::to_string(f.size) + ", weighted grey, into a new block",
                     [f](Subject& s) {
                       HGLOBAL source = s.Dib24();
                       // The kernel is built once, when the call is created, and passed for every
                       // kind. Without mutable the captured vector would be const and data() would
                       // give a pointer to const.
                       return BlockCall([f, source, kernel = CallerKernel(f.size)]() mutable {
                         UINT status = 0;
                         HGLOBAL result = ColorConvolutionW(source, 1, 1, f.kind, f.size, nullptr,
                                                            kernel.data(), &status, 0, nullptr);
                         return status == 0 ? result : nullptr;
                       });
                     }});
  }
}

// A kernel file of the caller kernel of `size`: the coefficient list and the
// divisor as little-endian 16-bit values, written once into the temporary folder.
std::string KernelFile(int size) {
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("rx_bench_kernel" + std::to_string(size) + ".bin");
  // An existing file of the same name is replaced. The stream is flushed and closed when the
  // function returns, so the file is complete before a caller can use the path.
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  for (short v : CallerKernel(size)) {
    // Going through an unsigned type keeps the bit pattern of negative coefficients: -3 becomes
    // 0xFFFD and is written as FD FF. A size 3 kernel gives ten values, or 20 bytes, with the zero
    // divisor last.
    const auto u = static_cast<uint16_t>(v);
    const char bytes[2] = {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
    file.write(bytes, 2);
  }
  return path.string();
}

void AddKernelFiles(std::vector<Case>& cases) {
  for (WORD size : {WORD(3), WORD(5)}) {
    cases.push_back({"file" + std::to_string(size), "ours",
                     "ColorConvolutionA kind 2 (a kernel file), size " + std::to_string(size) +
                         ", weighted grey, into a new block",
                     [size](Subject& s) {
                       HGLOBAL source = s.Dib24();
                       // KernelFile runs in the capture, so the file is written during set-up and
                       // not in the repeated call. The coefficient pointer is null because kind 2
                       // gets its kernel from the path.
                       return BlockCall([size, source, path = KernelFile(size)] {
                         UINT status = 0;
                         HGLOBAL result = ColorConvolutionA(source, 1, 1, 2, size, path.c_str(),
                                                            nullptr, &status, 0, nullptr);
                         return status == 0 ? result : nullptr;
                       });
                     }});
  }
}

void AddDithers(std::vector<Case>& cases) {
  struct Scheme {
    const char* job;
    // Holds either an export itself or a captureless lambda that adds the flag argument, so both
    // kinds of scheme are called alike.
    HGLOBAL (*call)(HGLOBAL, int);
    const char* name;
    int deepest;  // the largest target depth the export takes
  };
  const Scheme schemes[] = {
      {"fs", DitherFS4, "DitherFS4", 8},
      {"jjn", DitherJJN, "DitherJJN", 8},
      {"stucki", DitherStucki, "DitherStucki", 8},
      {"burkes", DitherBurkes, "DitherBurkes", 8},
      {"sierra", DitherSierra, "DitherSierra", 8},
      {"sa", DitherSA, "DitherSA", 8},
      // Accumulate mode exists for 1 and 4 bits only (8 bits ignores the flag).
      {"fs-acc", [](HGLOBAL h, int bits) { return DitherFS4Ex(h, bits, 1); }, "DitherFS4Ex flag 1",
       4},
      {"jjn-acc", [](HGLOBAL h, int bits) { return DitherJJNEx(h, bits, 1); }, "DitherJJNEx flag 1",
       4},
      {"sharp", DitherSharp, "DitherSharp", 4},
      {"smooth", DitherSmooth, "DitherSmooth", 4},
  };
  for (const Scheme& scheme : schemes) {
    // The depth becomes part of the job name, as in "fs1" or "jjn-acc4". Six schemes run at three
    // depths and four stop at 4 bits, which gives 26 cases before the two grey ones below.
    for (int bits : {1, 4, 8}) {
      if (bits > scheme.deepest) continue;
      // Copied because the table is gone by the time the case runs.
      const Scheme sc = scheme;
      cases.push_back({std::string(sc.job) + std::to_string(bits), "ours",
                       std::string(sc.name) + " from 24 bits to " + std::to_string(bits),
                       [sc, bits](Subject& s) {
                         HGLOBAL source = s.Dib24();
                         return BlockCall([sc, bits, source] { return sc.call(source, bits); });
                       }});
    }
  }
  cases.push_back({"fs1.grey", "ours", "DitherFS4 from an 8-bit grey-ramp image to 1 bit",
                   [](Subject& s) {
                     HGLOBAL source = s.Dib8();
                     return BlockCall([source] { return DitherFS4(source, 1); });
                   }});
  cases.push_back({"ordered", "ours", "DitherOrdered type 4 (Bayer 8 x 8) on an 8-bit grey image",
                   [](Subject& s) {
                     HGLOBAL source = s.Dib8();
                     return BlockCall([source] { return DitherOrdered(source, 4); });
                   }});
}

std::vector<Case> OurCases() {
  std::vector<Case> cases;
  AddConversions(cases);
  AddChannels(cases);
  AddAdjustments(cases);
  AddFilters(cases);
  AddKernelFiles(cases);
  AddDithers(cases);
  return cases;
}

// Built during static initialisation, which follows the order of definition within a source file,
// so kModels must stay above this object. No image is touched here, as the cases hold only
// functions to be called later.
const AddCases kOurs(OurCases());

}  // namespace
}  // namespace rxbench
