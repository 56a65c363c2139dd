// The nine colour models the library converts between, for code that picks its
// models at run time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace rx::color {

enum class Model : uint8_t { kRGB, kCMY, kCMYK, kHSI, kHSV, kLAB, kXYZ, kYIQ, kYUV };

inline constexpr size_t kModelCount = 9;

inline constexpr Model kAllModels[kModelCount] = {
    Model::kRGB, Model::kCMY, Model::kCMYK, Model::kHSI, Model::kHSV,
    Model::kLAB, Model::kXYZ, Model::kYIQ,  Model::kYUV};

// Bytes in one pixel of the model: 4 for CMYK, 3 for the others.
constexpr size_t ComponentCount(Model m) { return m == Model::kCMYK ? 4 : 3; }

// The model's name as it appears in the export names ("RGB", "CMYK", ...).
constexpr std::string_view ModelName(Model m) {
  switch (m) {
    case Model::kRGB: return "RGB";
    case Model::kCMY: return "CMY";
    case Model::kCMYK: return "CMYK";
    case Model::kHSI: return "HSI";
    case Model::kHSV: return "HSV";
    case Model::kLAB: return "LAB";
    case Model::kXYZ: return "XYZ";
    case Model::kYIQ: return "YIQ";
    case Model::kYUV: return "YUV";
  }
  return "";
}

// The model whose ModelName is `name` (exact, upper case), if any.
constexpr std::optional<Model> ModelFromName(std::string_view name) {
  for (Model m : kAllModels) {
    if (ModelName(m) == name) return m;
  }
  return std::nullopt;
}

}  // namespace rx::color
