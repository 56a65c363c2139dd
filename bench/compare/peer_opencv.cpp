// OpenCV beside the library: the nearest OpenCV operation for each job, on the
// same pixels, one thread (cv::setNumThreads(0) runs every function on the
// calling thread). Every job is measured twice: "opencv" keeps its output Mats
// from call to call, as OpenCV callers do (a Mat of the right size and type is
// reused, and the first, warm-up call has already made it), and "opencv.fresh"
// makes new output Mats on every call, as the library's exports must make a new
// block per call.
#include <cmath>
#include <opencv2/core.hpp>
#include <opencv2/core/ocl.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "compare/cases.h"
#include "compare/kernels.h"
#include "rastellox/rastellox.h"

namespace rxbench {
namespace {

// The subject's colour pixels (B, G, R) or grey levels as a Mat, top row first.
const cv::Mat& ColourMat(Subject& s) {
  return s.Keep<cv::Mat>("cv.colour", [&] {
    std::vector<uint8_t> packed = Packed(s.colour(), "BGR");
    return cv::Mat(s.colour().height, s.colour().width, CV_8UC3, packed.data()).clone();
  });
}
const cv::Mat& GreyMat(Subject& s) {
  return s.Keep<cv::Mat>("cv.grey", [&] {
    std::vector<uint8_t> packed = Packed(s.grey(), "I");
    return cv::Mat(s.grey().height, s.grey().width, CV_8UC1, packed.data()).clone();
  });
}

// The Mats an operation writes: the output, and whatever intermediate Mats a
// pipeline of several operations needs.
struct Outputs {
  cv::Mat out, a, b, c;
};

// A case that calls op(source, outputs) per call; with `fresh` the outputs are
// new on every call, otherwise they are kept from call to call.
template <class Source, class Op>
CaseBody Body(Source source, Op op, bool fresh) {
  return [source, op, fresh](Subject& s) -> Call {
    const cv::Mat& in = source(s);
    Outputs& kept = s.Keep<Outputs>("cv.outputs", [] { return Outputs{}; });
    return [&in, &kept, op, fresh] {
      Outputs made;
      Outputs& o = fresh ? made : kept;
      op(in, o);
      benchmark::DoNotOptimize(o.out.data);
      return !o.out.empty();
    };
  };
}
const auto kColour = [](Subject& s) -> const cv::Mat& { return ColourMat(s); };
const auto kGrey = [](Subject& s) -> const cv::Mat& { return GreyMat(s); };

// Both measurements of one job: outputs kept, and outputs new per call.
template <class Source, class Op>
void AddBoth(std::vector<Case>& cases, const std::string& job, const std::string& note,
             Source source, Op op) {
  cases.push_back({job, "opencv", note + "; output kept", Body(source, op, false)});
  cases.push_back({job, "opencv.fresh", note + "; new output per call", Body(source, op, true)});
}

// The inverse conversion, from the subject's pixels converted once with `forward`.
auto ModelSource(int forward) {
  return [forward](Subject& s) -> const cv::Mat& {
    return s.Keep<cv::Mat>("cv.model", [&] {
      cv::Mat model;
      cv::cvtColor(ColourMat(s), model, forward);
      return model;
    });
  };
}

auto Convert(int code) {
  return [code](const cv::Mat& in, Outputs& o) { cv::cvtColor(in, o.out, code); };
}

// The library's gamma tables for the exponents ln(g) / ln(100), per channel in
// B, G, R order.
cv::Mat GammaTables(int red, int green, int blue) {
  cv::Mat lut(1, 256, CV_8UC3);
  const int gammas[3] = {blue, green, red};
  for (int i = 0; i < 256; ++i)
    for (int c = 0; c < 3; ++c) {
      const double v = std::pow(double(i), std::log(double(gammas[c])) / std::log(100.0));
      lut.at<cv::Vec3b>(0, i)[c] = cv::saturate_cast<uchar>(std::floor(v));
    }
  return lut;
}

cv::Mat Weights(const Kernel& kernel) {
  std::vector<float> normalised = kernel.Normalised();
  return cv::Mat(kernel.size, kernel.size, CV_32F, normalised.data()).clone();
}

// The library's filter job done with OpenCV's operations: the weighted grey
// (cvtColor), the kernel over the grey (filter2D into 16 bits), the change it
// makes (subtract), and that change added to each channel with saturation.
auto FilterPipeline(const Kernel& kernel) {
  const cv::Mat weights = Weights(kernel);
  return [weights](const cv::Mat& in, Outputs& o) {
    cv::cvtColor(in, o.a, cv::COLOR_BGR2GRAY);
    cv::filter2D(o.a, o.b, CV_16S, weights, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
    cv::subtract(o.b, o.a, o.b, cv::noArray(), CV_16S);
    cv::merge(std::vector<cv::Mat>{o.b, o.b, o.b}, o.c);
    cv::add(in, o.c, o.out, cv::noArray(), CV_8U);
  };
}

template <class Op>
void AddFilterJobs(std::vector<Case>& cases, const std::string& job, const std::string& note,
                   Op op, const Kernel& kernel) {
  AddBoth(cases, job, note + ", 3 channels", kColour, op);
  AddBoth(cases, job + ".grey", note + ", one 8-bit channel", kGrey, op);
  AddBoth(cases, job + ".pipeline",
          "cvtColor BGR2GRAY, filter2D " + std::to_string(kernel.size) + " x " +
              std::to_string(kernel.size) +
              " into 16 bits, subtract the grey, add to each channel (the same job)",
          kColour, FilterPipeline(kernel));
}

std::vector<Case> OpenCvCases() {
  std::vector<Case> cases;
  cases.push_back({"lookup", "opencv", "cv::LUT, one 256-entry table, into a Mat that exists",
                   [](Subject& s) -> Call {
                     const cv::Mat& in = ColourMat(s);
                     struct Lookup {
                       cv::Mat lut, out;
                     };
                     Lookup& l = s.Keep<Lookup>("cv.lookup", [&] {
                       Lookup made{cv::Mat(1, 256, CV_8U), cv::Mat(in.size(), in.type())};
                       for (int i = 0; i < 256; ++i)
                         made.lut.at<uchar>(i) = uchar(255.0 * std::pow(i / 255.0, 0.8));
                       return made;
                     });
                     return [&in, &l] {
                       cv::LUT(in, l.lut, l.out);
                       benchmark::ClobberMemory();
                       return true;
                     };
                   }});

  struct Pair {
    const char* model;
    int to, back;
    const char* note;
  };
  const Pair pairs[] = {
      {"hsv", cv::COLOR_BGR2HSV_FULL, cv::COLOR_HSV2BGR_FULL, "HSV, hue on 0..255"},
      {"hsi", cv::COLOR_BGR2HLS_FULL, cv::COLOR_HLS2BGR_FULL,
       "HLS, hue on 0..255 (approximate: HLS is another model than HSI)"},
      {"lab", cv::COLOR_BGR2Lab, cv::COLOR_Lab2BGR, "Lab, 8-bit (sRGB curve, its own scaling)"},
      {"xyz", cv::COLOR_BGR2XYZ, cv::COLOR_XYZ2BGR, "XYZ, 8-bit"},
      {"yuv", cv::COLOR_BGR2YUV, cv::COLOR_YUV2BGR, "YUV, 8-bit"},
      {"yiq", cv::COLOR_BGR2YCrCb, cv::COLOR_YCrCb2BGR,
       "YCrCb (approximate: OpenCV has no YIQ; another luma-chroma matrix)"},
  };
  for (const Pair& p : pairs) {
    AddBoth(cases, std::string("rgb2") + p.model, std::string("cvtColor to ") + p.note, kColour,
            Convert(p.to));
    AddBoth(cases, std::string(p.model) + "2rgb", std::string("cvtColor from ") + p.note,
            ModelSource(p.to), Convert(p.back));
  }
  const auto invert = [](const cv::Mat& in, Outputs& o) { cv::bitwise_not(in, o.out); };
  AddBoth(cases, "rgb2cmy", "cv::bitwise_not (255 - each byte: the same job)", kColour, invert);
  AddBoth(cases, "cmy2rgb", "cv::bitwise_not (255 - each byte: the same job)", kColour, invert);

  for (bool fresh : {false, true}) {
    const char* impl = fresh ? "opencv.fresh" : "opencv";
    const char* how = fresh ? "; new Mats per call" : "; Mats kept";
    cases.push_back({"split", impl, std::string("cv::split into three Mats") + how,
                     [fresh](Subject& s) -> Call {
                       const cv::Mat& in = ColourMat(s);
                       auto& kept = s.Keep<std::vector<cv::Mat>>("cv.planes", [] {
                         return std::vector<cv::Mat>{};
                       });
                       return [&in, &kept, fresh] {
                         std::vector<cv::Mat> made;
                         std::vector<cv::Mat>& planes = fresh ? made : kept;
                         cv::split(in, planes);
                         return planes.size() == 3;
                       };
                     }});
    cases.push_back({"merge", impl, std::string("cv::merge of three Mats") + how,
                     [fresh](Subject& s) -> Call {
                       auto& planes = s.Keep<std::vector<cv::Mat>>("cv.planes", [&] {
                         std::vector<cv::Mat> p;
                         cv::split(ColourMat(s), p);
                         return p;
                       });
                       cv::Mat& kept = s.Keep<cv::Mat>("cv.out", [] { return cv::Mat(); });
                       return [&planes, &kept, fresh] {
                         cv::Mat made;
                         cv::Mat& out = fresh ? made : kept;
                         cv::merge(planes, out);
                         return !out.empty();
                       };
                     }});
  }

  const cv::Mat gamma = GammaTables(45, 180, 300);
  AddBoth(cases, "gamma", "cv::LUT with the same table per channel", kColour,
          [gamma](const cv::Mat& in, Outputs& o) { cv::LUT(in, gamma, o.out); });
  // The library's table for brightness -33, contrast 37 is about 1.37 x - 104.5.
  AddBoth(cases, "brightness-contrast",
          "Mat::convertTo with scale 1.37 and offset -104.5 (rounds; no clamp between the "
          "brightness and contrast steps)",
          kColour,
          [](const cv::Mat& in, Outputs& o) { in.convertTo(o.out, CV_8U, 1.37, -104.54); });
  // The library's own table, read from the palette of a grey-ramp image it adjusted.
  const auto ownTable = [](Subject& s) -> const cv::Mat& {
    return s.Keep<cv::Mat>("cv.table", [] {
      cv::Mat table(1, 256, CV_8U, cv::Scalar(0));
      Picture dot{1, 1, 1, {0, 0, 0, 0}};
      Block ramp(MakeDib(dot));
      Block adjusted(ColorBrightnessContrast(ramp.get(), -33, 37, 0));
      const auto* bytes = static_cast<const uint8_t*>(GlobalLock(adjusted.get()));
      if (bytes != nullptr) {
        for (int i = 0; i < 256; ++i) table.at<uchar>(i) = bytes[40 + 4 * i];
        GlobalUnlock(adjusted.get());
      }
      return table;
    });
  };
  for (bool fresh : {false, true}) {
    cases.push_back({"brightness-contrast.lut", fresh ? "opencv.fresh" : "opencv",
                     std::string("cv::LUT with the library's own table (the same job)") +
                         (fresh ? "; new output per call" : "; output kept"),
                     [ownTable, fresh](Subject& s) -> Call {
                       const cv::Mat& table = ownTable(s);
                       return Body(kColour,
                                   [&table](const cv::Mat& in, Outputs& o) {
                                     cv::LUT(in, table, o.out);
                                   },
                                   fresh)(s);
                     }});
  }
  AddBoth(cases, "desaturate",
          "cvtColor BGR2GRAY, then GRAY2BGR (one weighted sum, widened to the same three-channel "
          "output)",
          kColour, [](const cv::Mat& in, Outputs& o) {
            cv::cvtColor(in, o.a, cv::COLOR_BGR2GRAY);
            cv::cvtColor(o.a, o.out, cv::COLOR_GRAY2BGR);
          });
  AddBoth(cases, "desaturate.grey",
          "cvtColor BGR2GRAY (a lighter job: one weighted sum, one channel out)", kColour,
          Convert(cv::COLOR_BGR2GRAY));
  cv::Mat shift(1, 256, CV_8UC3);
  for (int i = 0; i < 256; ++i)
    shift.at<cv::Vec3b>(0, i) = cv::Vec3b(uchar((i + 63) % 256), cv::saturate_cast<uchar>(i + 40),
                                          cv::saturate_cast<uchar>(i - 20));
  AddBoth(cases, "hue-saturation",
          "cvtColor to HSV, cv::LUT (hue +63 wrapped, S +40, V -20), cvtColor back", kColour,
          [shift](const cv::Mat& in, Outputs& o) {
            cv::cvtColor(in, o.a, cv::COLOR_BGR2HSV_FULL);
            cv::LUT(o.a, shift, o.b);
            cv::cvtColor(o.b, o.out, cv::COLOR_HSV2BGR_FULL);
          });

  AddFilterJobs(cases, "blur3", "GaussianBlur 3 x 3 (the same 1 2 1 kernel)",
                [](const cv::Mat& in, Outputs& o) {
                  cv::GaussianBlur(in, o.out, cv::Size(3, 3), 0, 0, cv::BORDER_REPLICATE);
                },
                BuiltinKernel("blur3"));
  AddFilterJobs(cases, "average7", "cv::blur 7 x 7 (box filter, running sums)",
                [](const cv::Mat& in, Outputs& o) {
                  cv::blur(in, o.out, cv::Size(7, 7), cv::Point(-1, -1), cv::BORDER_REPLICATE);
                },
                BuiltinKernel("average7"));
  const std::pair<const char*, Kernel> kernels[] = {{"sharpen3", BuiltinKernel("sharpen3")},
                                                    {"user5", CallerKernelMatrix(5)},
                                                    {"user7", CallerKernelMatrix(7)}};
  for (const auto& [job, kernel] : kernels) {
    const cv::Mat weights = Weights(kernel);
    AddFilterJobs(cases, job,
                  "filter2D " + std::to_string(kernel.size) + " x " + std::to_string(kernel.size) +
                      " with the same kernel",
                  [weights](const cv::Mat& in, Outputs& o) {
                    cv::filter2D(in, o.out, -1, weights, cv::Point(-1, -1), 0,
                                 cv::BORDER_REPLICATE);
                  },
                  kernel);
  }
  return cases;
}

const AddCases kOpenCv(OpenCvCases());
const AddPeer kOpenCvPeer({"opencv", [](const char*) {
                             cv::setNumThreads(0);  // run every function sequentially
                             cv::ocl::setUseOpenCL(false);
                             return std::string(CV_VERSION) + ", " +
                                    "sequential (setNumThreads(0))";
                           }});

}  // namespace
}  // namespace rxbench
