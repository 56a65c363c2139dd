// libvips beside the library: the nearest vips operation for each job, on the
// same pixels, one worker thread (vips_concurrency_set(1)) and no operation cache
// (a repeated call would otherwise return the cached result). vips evaluates
// lazily, so every call writes its result out to memory: that is where the work
// happens.
#include <cmath>
#include <memory>
#include <string>
#include <vector>
#include <vips/vips8>

#include "compare/cases.h"
#include "compare/kernels.h"

namespace rxbench {
namespace {

using vips::VImage;

// Pixels that a VImage reads in place, kept alive beside it.
struct Held {
  // Declared before the image so that it is destroyed after it. Moving a Held keeps the vector's
  // buffer and so the image's pointer; the image in a copied Held would still read the first one's
  // bytes.
  std::vector<uint8_t> bytes;
  VImage image;
};

// The byte count must equal width * height * bands * sample size. The interpretation has to be
// given because raw memory carries no colour meaning, and colourspace chooses its conversion from
// it; the copy() changes the header and leaves the pixels where they are.
Held Hold(std::vector<uint8_t> bytes, int width, int height, int bands, VipsBandFormat format,
          VipsInterpretation interpretation) {
  // The bytes move to their final owner before the image takes their address.
  Held held{std::move(bytes), VImage()};
  held.image =
      VImage::new_from_memory(held.bytes.data(), held.bytes.size(), width, height, bands, format)
          .copy(VImage::option()->set("interpretation", interpretation));
  return held;
}

// Packed as RGB because that is the band order vips expects for sRGB.
const VImage& Colour(Subject& s) {
  return s
      .Keep<Held>("vips.colour",
                  [&] {
                    return Hold(Packed(s.colour(), "RGB"), s.colour().width, s.colour().height, 3,
                                VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB);
                  })
      .image;
}
const VImage& Grey(Subject& s) {
  return s
      .Keep<Held>("vips.grey",
                  [&] {
                    return Hold(Packed(s.grey(), "I"), s.grey().width, s.grey().height, 1,
                                VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_B_W);
                  })
      .image;
}

// Computes the image into a new memory area and frees it.
bool Materialise(const VImage& image) {
  // write_to_memory runs the whole pending pipeline and hands over a buffer that the caller must
  // release with g_free. A failure in the pipeline surfaces here as a VError, which Body turns
  // into false.
  size_t size = 0;
  void* memory = image.write_to_memory(&size);
  benchmark::DoNotOptimize(memory);
  g_free(memory);
  return size > 0;
}

// A held copy of `image` computed into memory, for the inverse conversions.
Held Computed(const VImage& image) {
  // Without this step the lazy forward conversion would run again inside each timed inverse call.
  size_t size = 0;
  void* memory = image.write_to_memory(&size);
  // Sized in bytes, not samples: a three-band float image takes 12 bytes per pixel. The copy lets
  // the vector own the pixels, so vips' own buffer can be freed at once.
  std::vector<uint8_t> bytes(static_cast<uint8_t*>(memory), static_cast<uint8_t*>(memory) + size);
  g_free(memory);
  // Format and interpretation are carried over, so the next operation knows, for example, that it
  // is reading float Lab.
  return Hold(std::move(bytes), image.width(), image.height(), image.bands(), image.format(),
              image.interpretation());
}

// op returns an image that is still to be computed; Materialise does the work within the timed
// call. The source is fetched earlier, when the case is bound to a Subject.
template <class Source, class Op>
CaseBody Body(Source source, Op op) {
  return [source, op](Subject& s) -> Call {
    const VImage& in = source(s);
    return [&in, op] {
      try {
        return Materialise(op(in));
      } catch (const vips::VError&) {
        return false;
      }
    };
  };
}
const auto kColour = [](Subject& s) -> const VImage& { return Colour(s); };
const auto kGrey = [](Subject& s) -> const VImage& { return Grey(s); };

// The source holds pixels already converted to the model, so the timed call covers the return to
// sRGB alone.
CaseBody ConvertBack(VipsInterpretation model) {
  const auto source = [model](Subject& s) -> const VImage& {
    return s.Keep<Held>("vips.model", [&] { return Computed(Colour(s).colourspace(model)); }).image;
  };
  return Body(source, [](const VImage& in) { return in.colourspace(VIPS_INTERPRETATION_sRGB); });
}

// Keeps the whole-number weights and passes the divisor as "scale": conv divides the weighted sum
// by it and then adds "offset". Dividing the weights here would leave fractions, which do not suit
// the integer precision asked for below.
VImage Mask(const Kernel& kernel) {
  std::vector<double> weights(kernel.weights.begin(), kernel.weights.end());
  VImage mask = VImage::new_matrix(kernel.size, kernel.size, weights.data(), int(weights.size()));
  mask.set("scale", double(kernel.divisor));
  mask.set("offset", 0.0);
  return mask;
}

// The library's gamma tables for the exponents ln(g) / ln(100), as a 3-band LUT.
VImage GammaLut(Held& held) {
  const int gammas[3] = {45, 180, 300};  // red, green, blue
  // Sized before the image takes the buffer's address, since a later resize could move it.
  held.bytes.resize(256 * 3);
  for (int i = 0; i < 256; ++i)
    for (int c = 0; c < 3; ++c) {
      // The exponent is chosen so that input 100 lands on about g: near 45 for red and 180 for
      // green, while blue's 300 is over the byte range. For input 255, red gives 97 and green
      // about 517.
      const double v =
          std::floor(std::pow(double(i), std::log(double(gammas[c])) / std::log(100.0)));
      // Entries are interleaved by band, so level 10 of blue is byte 32. Clamping comes before the
      // cast, which would otherwise wrap 300 to 44.
      held.bytes[size_t(3 * i + c)] = uint8_t(v > 255 ? 255 : v);
    }
  held.image =
      VImage::new_from_memory(held.bytes.data(), held.bytes.size(), 256, 1, 3, VIPS_FORMAT_UCHAR);
  // The returned image still reads held.bytes, so held must outlive it.
  return held.image;
}

// Runs during static initialisation, before vips has been started, so nothing outside the lambdas
// may create a VImage.
std::vector<Case> VipsCases() {
  std::vector<Case> cases;
  struct Model {
    const char* key;
    VipsInterpretation space;
    const char* note;
  };
  const Model models[] = {
      {"hsv", VIPS_INTERPRETATION_HSV, "HSV, 8-bit"},
      {"lab", VIPS_INTERPRETATION_LAB,
       "CIE Lab (approximate: float output, D65 with the sRGB curve)"},
      {"xyz", VIPS_INTERPRETATION_XYZ, "CIE XYZ (approximate: float output, with the sRGB curve)"},
  };
  for (const Model& m : models) {
    const VipsInterpretation space = m.space;
    cases.push_back({std::string("rgb2") + m.key, "vips", std::string("colourspace to ") + m.note,
                     Body(kColour, [space](const VImage& in) { return in.colourspace(space); })});
    cases.push_back({std::string(m.key) + "2rgb", "vips", std::string("colourspace from ") + m.note,
                     ConvertBack(space)});
  }

  cases.push_back({"split", "vips", "extract_band three times, each written out",
                   [](Subject& s) -> Call {
                     const VImage& in = Colour(s);
                     return [&in] {
                       bool ok = true;
                       // Materialise stands on the left of && so that a band is still computed
                       // after an earlier one has returned false, which keeps the work the same.
                       for (int band = 0; band < 3; ++band)
                         ok = Materialise(in.extract_band(band)) && ok;
                       return ok;
                     };
                   }});
  cases.push_back({"merge", "vips", "bandjoin of three one-band images",
                   [](Subject& s) -> Call {
                     // Splits and computes the bands ahead of the timed call, which then covers
                     // the join and the write. The shared pointers keep each Held in place while
                     // the vector grows.
                     auto& bands = s.Keep<std::vector<std::shared_ptr<Held>>>("vips.bands", [&] {
                       std::vector<std::shared_ptr<Held>> made;
                       for (int band = 0; band < 3; ++band)
                         made.push_back(
                             std::make_shared<Held>(Computed(Colour(s).extract_band(band))));
                       return made;
                     });
                     return [&bands] {
                       return Materialise(
                           VImage::bandjoin({bands[0]->image, bands[1]->image, bands[2]->image}));
                     };
                   }});

  cases.push_back({"gamma", "vips", "maplut with the same table per channel",
                   [](Subject& s) -> Call {
                     const VImage& in = Colour(s);
                     // The table's bytes stay in the Subject while the call holds the image that
                     // reads them. Filling the table happens at binding, so it is not timed.
                     Held& lut = s.Keep<Held>("vips.lut", [] { return Held{}; });
                     const VImage table = GammaLut(lut);
                     return [&in, table] { return Materialise(in.maplut(table)); };
                   }});
  cases.push_back({"brightness-contrast", "vips",
                   "linear 1.37 x - 104.5 with uchar output (no clamp between the steps)",
                   Body(kColour, [](const VImage& in) {
                     // The uchar option clips to 0..255 and keeps 8-bit output, where linear would
                     // otherwise give float. Input 50 comes to -36.04 and becomes 0; input 200
                     // comes to about 169.
                     return in.linear({1.37}, {-104.54}, VImage::option()->set("uchar", true));
                   })});
  cases.push_back({"desaturate", "vips",
                   "colourspace to B_W and back to sRGB (one weighted sum, widened to the same "
                   "three-band output)",
                   Body(kColour, [](const VImage& in) {
                     // The first step leaves one band; going back to sRGB widens it to three equal
                     // bands.
                     return in.colourspace(VIPS_INTERPRETATION_B_W)
                         .colourspace(VIPS_INTERPRETATION_sRGB);
                   })});
  cases.push_back(
      {"desaturate.grey", "vips",
       "colourspace to B_W (a lighter job: one weighted sum, one band out)",
       Body(kColour, [](const VImage& in) { return in.colourspace(VIPS_INTERPRETATION_B_W); })});
  cases.push_back({"hue-saturation", "vips",
                   "colourspace to HSV, linear (+63, +40, -20; hue not wrapped), back to sRGB",
                   Body(kColour, [](const VImage& in) {
                     // The copy() after linear states the HSV interpretation again, so that the
                     // last colourspace converts from HSV whatever the header says by then. Sums
                     // are clipped: hue 250 + 63 becomes 255, and value 10 - 20 becomes 0.
                     return in.colourspace(VIPS_INTERPRETATION_HSV)
                         .linear({1, 1, 1}, {63, 40, -20}, VImage::option()->set("uchar", true))
                         .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_HSV))
                         .colourspace(VIPS_INTERPRETATION_sRGB);
                   })});

  const std::pair<const char*, Kernel> kernels[] = {{"blur3", BuiltinKernel("blur3")},
                                                    {"sharpen3", BuiltinKernel("sharpen3")},
                                                    {"user5", CallerKernelMatrix(5)},
                                                    {"user7", CallerKernelMatrix(7)},
                                                    {"average7", BuiltinKernel("average7")}};
  for (const auto& [job, kernel] : kernels) {
    // The mask is made at the call: these cases are listed before vips starts.
    const auto op = [kernel](const VImage& in) {
      // Building the small mask is therefore part of the timed call. The kernel is captured by
      // value, as the array it comes from ends with this function.
      return in.conv(Mask(kernel), VImage::option()->set("precision", VIPS_PRECISION_INTEGER));
    };
    const std::string note = "conv " + std::to_string(kernel.size) + " x " +
                             std::to_string(kernel.size) +
                             " with the same kernel, integer precision";
    cases.push_back({job, "vips", note + ", 3 bands", Body(kColour, op)});
    // The same op serves one band, since conv applies the mask to the bands separately.
    cases.push_back({std::string(job) + ".grey", "vips", note + ", one band", Body(kGrey, op)});
  }
  return cases;
}

const AddCases kVips(VipsCases());
const AddPeer kVipsPeer({"vips", [](const char* argv0) {
                           // Has to succeed before the settings below are made; on failure
                           // vips_error_exit prints the message with the vips error log and ends
                           // the process.
                           if (VIPS_INIT(argv0) != 0) vips_error_exit("cannot start libvips");
                           vips_concurrency_set(1);
                           // Both cache limits, the number of operations and the memory, are set
                           // to zero.
                           vips_cache_set_max(0);
                           vips_cache_set_max_mem(0);
                           // The concurrency is read back from vips, so the text shows the value
                           // in use.
                           return std::string(vips_version_string()) + ", concurrency " +
                                  std::to_string(vips_concurrency_get()) + ", no cache";
                         }});

}  // namespace
}  // namespace rxbench
