// ImageMagick (Magick++, 16-bit quantum) beside the library: the nearest
// ImageMagick operation for each job, on the same pixels, one thread (the thread
// resource limit, which also sets the OpenMP team size). Each call works on a
// copy of the source image, so the pixels are cloned per call as the library
// makes a new block per call.
#include <Magick++.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "compare/cases.h"
#include "compare/kernels.h"

namespace rxbench {
namespace {

// Turns a Picture into a Magick image. The map string given to Packed must match the one given to
// the Image constructor, since it sets the channel order and the bytes per pixel. CharPixel
// samples are scaled to the 16-bit quantum by 257, so 255 becomes 65535.
Magick::Image FromPicture(const Picture& picture) {
  const bool grey = picture.channels == 1;
  // The image takes its own copy of the pixels when it is constructed, so this buffer may go when
  // the function returns.
  std::vector<uint8_t> packed = Packed(picture, grey ? "I" : "BGR");
  Magick::Image image(size_t(picture.width), size_t(picture.height), grey ? "I" : "BGR",
                      Magick::CharPixel, packed.data());
  if (grey) image.type(Magick::GrayscaleType);
  return image;
}
// Calls made by Body hold the returned reference, so the kept image has to outlive them and must
// not be changed.
const Magick::Image& Colour(Subject& s) {
  return s.Keep<Magick::Image>("magick.colour", [&] { return FromPicture(s.colour()); });
}
const Magick::Image& Grey(Subject& s) {
  return s.Keep<Magick::Image>("magick.grey", [&] { return FromPicture(s.grey()); });
}

// Works in three stages: listing a case stores source and op, binding it to a Subject fetches the
// input outside the timed call, and the inner lambda is the call that gets repeated. op changes
// the image it is given in place.
template <class Source, class Op>
CaseBody Body(Source source, Op op) {
  return [source, op](Subject& s) -> Call {
    const Magick::Image& in = source(s);
    return [&in, op] {
      try {
        // Magick++ images share pixels until one is modified, so the clone takes place inside op,
        // and `in` stays unchanged for the next call.
        Magick::Image work(in);
        op(work);
        benchmark::DoNotOptimize(work.constImage());
        return true;
      } catch (const Magick::Exception&) {
        // Magick++ errors and warnings both derive from Magick::Exception, so either one ends the
        // call with false instead of leaving the benchmark.
        return false;
      }
    };
  };
}
const auto kColour = [](Subject& s) -> const Magick::Image& { return Colour(s); };
const auto kGrey = [](Subject& s) -> const Magick::Image& { return Grey(s); };

// The forward conversion is done in the source, before the timed call, so the call measures just
// the way back to sRGB.
CaseBody ConvertBack(MagickCore::ColorspaceType model) {
  const auto source = [model](Subject& s) -> const Magick::Image& {
    return s.Keep<Magick::Image>("magick.model", [&] {
      // Converts a copy, because the kept colour image must stay in sRGB for its other users.
      Magick::Image converted(Colour(s));
      converted.colorSpace(model);
      return converted;
    });
  };
  return Body(source, [](Magick::Image& image) { image.colorSpace(MagickCore::sRGBColorspace); });
}

// Floyd–Steinberg quantisation to `colours` colours chosen from the image.
auto Quantise(size_t colours, MagickCore::ColorspaceType space) {
  // Captures by value, since the returned lambda outlives this function's parameters.
  return [colours, space](Magick::Image& image) {
    image.quantizeColors(colours);
    image.quantizeColorSpace(space);
    image.quantizeDither(true);
    // Set after quantizeDither so that the method named here is the one left in force. These
    // setters just record options, which quantize() then reads, so it must come last.
    image.quantizeDitherMethod(MagickCore::FloydSteinbergDitherMethod);
    image.quantize();
  };
}

// A palette image holding the library's fixed palette: the 8 corners of the RGB
// cube (4 bits) or the 3-3-2 levels (8 bits).
Magick::Image FixedPalette(int bits) {
  std::vector<uint8_t> rgb;
  if (bits == 4) {
    // Bit 2 of the index is red, bit 1 green and bit 0 blue: index 5 gives (255, 0, 255).
    for (int i = 0; i < 8; ++i)
      rgb.insert(rgb.end(),
                 {uint8_t(i & 4 ? 255 : 0), uint8_t(i & 2 ? 255 : 0), uint8_t(i & 1 ? 255 : 0)});
  } else {
    // The index is laid out as rrrgggbb. Index 182 splits into 5, 5 and 2 and gives (180, 180,
    // 170); the top entry, 255, is (252, 252, 255). A bits value other than 4 ends up here.
    for (int i = 0; i < 256; ++i)
      rgb.insert(rgb.end(),
                 {uint8_t(36 * (i >> 5)), uint8_t(36 * ((i >> 2) & 7)), uint8_t(85 * (i & 3))});
  }
  // One pixel per palette entry in a single row: 24 bytes make it 8 wide, 768 make it 256 wide.
  return Magick::Image(rgb.size() / 3, 1, "RGB", Magick::CharPixel, rgb.data());
}

// Written apart from Body because the palette is built once, when the case is bound, and then
// lives in the call, so its construction is not timed.
CaseBody Remap(int bits) {
  return [bits](Subject& s) -> Call {
    const Magick::Image& in = Colour(s);
    return [&in, palette = FixedPalette(bits)] {
      try {
        Magick::Image work(in);
        work.quantizeDitherMethod(MagickCore::FloydSteinbergDitherMethod);
        work.map(palette, true);
        return true;
      } catch (const Magick::Exception&) {
        return false;
      }
    };
  };
}

// convolve takes no divisor, so it is applied here. The cast to double comes before the division:
// weight 4 over divisor 16 gives 0.25, where integer division would give 0.
std::vector<double> Weights(const Kernel& kernel) {
  std::vector<double> weights;
  for (int w : kernel.weights) weights.push_back(double(w) / kernel.divisor);
  return weights;
}

// Runs while kMagick is being initialised, ahead of the start-up function given to kMagickPeer.
// Keep Magick images out of the listing itself; they belong in the lambdas, which run later.
std::vector<Case> MagickCases() {
  std::vector<Case> cases;
  struct Model {
    const char* key;
    MagickCore::ColorspaceType space;
    const char* note;
  };
  const Model models[] = {
      {"hsv", MagickCore::HSVColorspace, "HSV"},
      {"hsi", MagickCore::HSIColorspace, "HSI (the same model)"},
      {"lab", MagickCore::LabColorspace, "Lab"},
      {"xyz", MagickCore::XYZColorspace, "XYZ"},
      {"yuv", MagickCore::YUVColorspace, "YUV"},
      {"yiq", MagickCore::YIQColorspace, "YIQ (the same model)"},
      {"cmy", MagickCore::CMYColorspace, "CMY"},
      {"cmyk", MagickCore::CMYKColorspace, "CMYK"},
  };
  for (const Model& m : models) {
    // A copy for the lambdas to capture, since the models array is gone once this function
    // returns.
    const MagickCore::ColorspaceType space = m.space;
    const std::string note = std::string(m.note) + ", 16-bit quantum";
    cases.push_back({std::string("rgb2") + m.key, "magick", "colorSpace to " + note,
                     Body(kColour, [space](Magick::Image& image) { image.colorSpace(space); })});
    cases.push_back({std::string(m.key) + "2rgb", "magick", "colorSpace from " + note + " to sRGB",
                     ConvertBack(space)});
  }

  // The arguments go red, green, blue, and are the 45, 180 and 300 of the other peers' tables
  // divided by 100.
  cases.push_back({"gamma", "magick",
                   "gamma per channel (approximate: a power of the normalised value)",
                   Body(kColour, [](Magick::Image& image) { image.gamma(0.45, 1.8, 3.0); })});
  cases.push_back({"brightness-contrast", "magick", "brightnessContrast -33, 37",
                   Body(kColour, [](Magick::Image& image) { image.brightnessContrast(-33, 37); })});
  cases.push_back({"desaturate", "magick",
                   "modulate 100, 0, 100 in HSI (the same job: an HSI round trip)",
                   Body(kColour, [](Magick::Image& image) {
                     // Must be set before modulate, which looks the artifact up and otherwise
                     // works in HSL.
                     image.artifact("modulate:colorspace", "HSI");
                     image.modulate(100, 0, 100);
                   })});
  cases.push_back({"hue-saturation", "magick",
                   "modulate 92, 140, 150 in HSI (approximate: scales where the library adds)",
                   Body(kColour, [](Magick::Image& image) {
                     image.artifact("modulate:colorspace", "HSI");
                     // Percentages for brightness, saturation and hue, where 100 means no change.
                     // Hue 150 turns the colour circle by (150 - 100) * 180 / 100 = 90 degrees,
                     // close to 63 steps of 256.
                     image.modulate(92, 140, 150);
                   })});

  const std::pair<const char*, Kernel> kernels[] = {{"blur3", BuiltinKernel("blur3")},
                                                    {"sharpen3", BuiltinKernel("sharpen3")},
                                                    {"user5", CallerKernelMatrix(5)},
                                                    {"user7", CallerKernelMatrix(7)},
                                                    {"average7", BuiltinKernel("average7")}};
  for (const auto& [job, kernel] : kernels) {
    // Captured by value below, so that the pointer passed to convolve stays valid for as long as
    // the case does.
    const std::vector<double> weights = Weights(kernel);
    // The side of the kernel, not its element count: convolve reads order * order doubles, 25 for
    // order 5.
    const size_t order = size_t(kernel.size);
    cases.push_back({job, "magick",
                     "convolve " + std::to_string(order) + " x " + std::to_string(order) +
                         " with the same kernel, 3 channels",
                     Body(kColour, [weights, order](Magick::Image& image) {
                       image.convolve(order, weights.data());
                     })});
  }

  cases.push_back(
      {"fs1", "magick",
       "quantize to 2 grey levels with Floyd-Steinberg (as -monochrome; adaptive levels)",
       Body(kColour, Quantise(2, MagickCore::GRAYColorspace))});
  // Same settings as fs1 but starting from the one-channel image, so the two differ in their
  // source.
  cases.push_back({"fs1.grey", "magick", "quantize a grey image to 2 levels with Floyd-Steinberg",
                   Body(kGrey, Quantise(2, MagickCore::GRAYColorspace))});
  // The map name carries no level count, so the result has two levels.
  cases.push_back({"ordered", "magick", "orderedDither o8x8 on a grey image",
                   Body(kGrey, [](Magick::Image& image) { image.orderedDither("o8x8"); })});
  cases.push_back({"fs4", "magick",
                   "quantize to 16 colours with Floyd-Steinberg (a heavier job: adaptive palette)",
                   Body(kColour, Quantise(16, MagickCore::RGBColorspace))});
  cases.push_back({"fs8", "magick",
                   "quantize to 256 colours with Floyd-Steinberg (a heavier job: adaptive palette)",
                   Body(kColour, Quantise(256, MagickCore::RGBColorspace))});
  cases.push_back(
      {"fs4.remap", "magick", "map to the same 8 fixed colours with Floyd-Steinberg", Remap(4)});
  cases.push_back(
      {"fs8.remap", "magick", "map to the same 3-3-2 palette with Floyd-Steinberg", Remap(8)});
  return cases;
}

const AddCases kMagick(MagickCases());
const AddPeer kMagickPeer(
    {"magick", [](const char* argv0) {
       // Before start-up, so the OpenMP team and the pixel cache see them.
       setenv("MAGICK_THREAD_LIMIT", "1", 1);
       setenv("MAGICK_OCL_DEVICE", "OFF", 1);
       Magick::InitializeMagick(argv0);
       MagickCore::SetMagickResourceLimit(MagickCore::ThreadResource, 1);
       const auto limit = [](MagickCore::ResourceType type) {
         // Converts bytes to MiB: 268435456 >> 20 is 256. The thread limit is a plain count, so it
         // is printed below without this.
         return std::to_string(MagickCore::GetMagickResourceLimit(type) >> 20);
       };
       // Limits are read back from the library, so the text reports what is in force and not what
       // was asked for.
       return std::string(MagickCore::GetMagickVersion(nullptr)) + ", " +
              std::to_string(MagickCore::GetMagickResourceLimit(MagickCore::ThreadResource)) +
              " thread, memory limit " + limit(MagickCore::MemoryResource) + " MiB, map limit " +
              limit(MagickCore::MapResource) + " MiB";
     }});

}  // namespace
}  // namespace rxbench
