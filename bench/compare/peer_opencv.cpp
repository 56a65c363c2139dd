// OpenCV beside the library: the nearest OpenCV operation for each job, on the
// same pixels, one thread (cv::setNumThreads(0) runs every function on the
// calling thread). Each case keeps its output Mats from call to call, as OpenCV
// callers do (a Mat of the right size and type is reused, not reallocated),
// while the library's exports make a new block per call.
#include <cmath>
#include <opencv2/core.hpp>
#include <opencv2/core/ocl.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "compare/cases.h"
#include "compare/kernels.h"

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

// A case that calls op(source, output) per iteration.
template <class Source, class Op>
CaseBody Body(Source source, Op op) {
  return [source, op](benchmark::State& state, Subject& s) {
    const cv::Mat& in = source(s);
    cv::Mat out;
    Measure(state, [&] {
      op(in, out);
      benchmark::DoNotOptimize(out.data);
      return !out.empty();
    });
  };
}
const auto kColour = [](Subject& s) -> const cv::Mat& { return ColourMat(s); };
const auto kGrey = [](Subject& s) -> const cv::Mat& { return GreyMat(s); };

CaseBody Convert(int code) {
  return Body(kColour, [code](const cv::Mat& in, cv::Mat& out) { cv::cvtColor(in, out, code); });
}
// The inverse conversion, from the subject's pixels converted once with `forward`.
CaseBody ConvertBack(int forward, int code) {
  const auto source = [forward](Subject& s) -> const cv::Mat& {
    return s.Keep<cv::Mat>("cv.model", [&] {
      cv::Mat model;
      cv::cvtColor(ColourMat(s), model, forward);
      return model;
    });
  };
  return Body(source, [code](const cv::Mat& in, cv::Mat& out) { cv::cvtColor(in, out, code); });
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

CaseBody Filter(const Kernel& kernel, bool grey) {
  std::vector<float> normalised = kernel.Normalised();
  const cv::Mat weights = cv::Mat(kernel.size, kernel.size, CV_32F, normalised.data()).clone();
  const auto op = [weights](const cv::Mat& in, cv::Mat& out) {
    cv::filter2D(in, out, -1, weights, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
  };
  return grey ? Body(kGrey, op) : Body(kColour, op);
}

template <class Op>
void AddBothFilters(std::vector<Case>& cases, const std::string& job, const std::string& note,
                    Op op) {
  cases.push_back({job, "opencv", note + ", 3 channels", Body(kColour, op)});
  cases.push_back({job + ".grey", "opencv", note + ", one 8-bit channel", Body(kGrey, op)});
}

std::vector<Case> OpenCvCases() {
  std::vector<Case> cases;
  cases.push_back({"lookup", "opencv", "cv::LUT, one 256-entry table, into a Mat that exists",
                   [](benchmark::State& state, Subject& s) {
                     const cv::Mat& in = ColourMat(s);
                     cv::Mat lut(1, 256, CV_8U), out(in.size(), in.type());
                     for (int i = 0; i < 256; ++i)
                       lut.at<uchar>(i) = uchar(255.0 * std::pow(i / 255.0, 0.8));
                     Measure(state, [&] {
                       cv::LUT(in, lut, out);
                       benchmark::ClobberMemory();
                       return true;
                     });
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
    cases.push_back({std::string("rgb2") + p.model, "opencv", std::string("cvtColor to ") + p.note,
                     Convert(p.to)});
    cases.push_back({std::string(p.model) + "2rgb", "opencv",
                     std::string("cvtColor from ") + p.note, ConvertBack(p.to, p.back)});
  }
  const auto invert = [](const cv::Mat& in, cv::Mat& out) { cv::bitwise_not(in, out); };
  cases.push_back({"rgb2cmy", "opencv", "cv::bitwise_not (255 - each byte: the same job)",
                   Body(kColour, invert)});
  cases.push_back({"cmy2rgb", "opencv", "cv::bitwise_not (255 - each byte: the same job)",
                   Body(kColour, invert)});

  cases.push_back(
      {"split", "opencv", "cv::split into three Mats", [](benchmark::State& state, Subject& s) {
         const cv::Mat& in = ColourMat(s);
         std::vector<cv::Mat> planes;
         Measure(state, [&] {
           cv::split(in, planes);
           return planes.size() == 3;
         });
       }});
  cases.push_back(
      {"merge", "opencv", "cv::merge of three Mats", [](benchmark::State& state, Subject& s) {
         std::vector<cv::Mat>& planes = s.Keep<std::vector<cv::Mat>>("cv.planes", [&] {
           std::vector<cv::Mat> p;
           cv::split(ColourMat(s), p);
           return p;
         });
         cv::Mat out;
         Measure(state, [&] {
           cv::merge(planes, out);
           return !out.empty();
         });
       }});

  const cv::Mat gamma = GammaTables(45, 180, 300);
  cases.push_back(
      {"gamma", "opencv", "cv::LUT with the same table per channel",
       Body(kColour, [gamma](const cv::Mat& in, cv::Mat& out) { cv::LUT(in, gamma, out); })});
  // The library's table for brightness -33, contrast 37 is about 1.37 x - 104.5.
  cases.push_back({"brightness-contrast", "opencv",
                   "Mat::convertTo with scale 1.37 and offset -104.5 (rounds; no clamp between "
                   "the brightness and contrast steps)",
                   Body(kColour, [](const cv::Mat& in, cv::Mat& out) {
                     in.convertTo(out, CV_8U, 1.37, -104.54);
                   })});
  cases.push_back({"desaturate", "opencv",
                   "cvtColor BGR2GRAY (a lighter job: one weighted sum, one channel out)",
                   Body(kColour, [](const cv::Mat& in, cv::Mat& out) {
                     cv::cvtColor(in, out, cv::COLOR_BGR2GRAY);
                   })});
  cases.push_back({"hue-saturation", "opencv",
                   "cvtColor to HSV, cv::LUT (hue +63 wrapped, S +40, V -20), cvtColor back",
                   [](benchmark::State& state, Subject& s) {
                     const cv::Mat& in = ColourMat(s);
                     cv::Mat lut(1, 256, CV_8UC3);
                     for (int i = 0; i < 256; ++i)
                       lut.at<cv::Vec3b>(0, i) =
                           cv::Vec3b(uchar((i + 63) % 256), cv::saturate_cast<uchar>(i + 40),
                                     cv::saturate_cast<uchar>(i - 20));
                     cv::Mat hsv, moved, out;
                     Measure(state, [&] {
                       cv::cvtColor(in, hsv, cv::COLOR_BGR2HSV_FULL);
                       cv::LUT(hsv, lut, moved);
                       cv::cvtColor(moved, out, cv::COLOR_HSV2BGR_FULL);
                       return !out.empty();
                     });
                   }});

  AddBothFilters(cases, "blur3", "GaussianBlur 3 x 3 (the same 1 2 1 kernel)",
                 [](const cv::Mat& in, cv::Mat& out) {
                   cv::GaussianBlur(in, out, cv::Size(3, 3), 0, 0, cv::BORDER_REPLICATE);
                 });
  AddBothFilters(cases, "average7", "cv::blur 7 x 7 (box filter, running sums)",
                 [](const cv::Mat& in, cv::Mat& out) {
                   cv::blur(in, out, cv::Size(7, 7), cv::Point(-1, -1), cv::BORDER_REPLICATE);
                 });
  const std::pair<const char*, Kernel> kernels[] = {{"sharpen3", BuiltinKernel("sharpen3")},
                                                    {"user5", CallerKernelMatrix(5)},
                                                    {"user7", CallerKernelMatrix(7)}};
  for (const auto& [job, kernel] : kernels) {
    const std::string note = "filter2D " + std::to_string(kernel.size) + " x " +
                             std::to_string(kernel.size) + " with the same kernel";
    cases.push_back({job, "opencv", note + ", 3 channels", Filter(kernel, false)});
    cases.push_back(
        {std::string(job) + ".grey", "opencv", note + ", one 8-bit channel", Filter(kernel, true)});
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
