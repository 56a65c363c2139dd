// RGB to every model and back on the sample photographs, through images, through
// buffers and through split + merge: the three ways agree byte for byte, and the
// loss of each model stays within what it was measured to be.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "blocks.h"
#include "reference.h"
#include "test_dib.h"

namespace convtest {
namespace {

using rxtest::Image;

// Round trip through ConvertDIBColorSpace: RGB to `id`, then back.
Image ThroughImages(const Image& photo, uint32_t id) {
  Block src = MakeBlock(photo);
  Block converted(ConvertDIBColorSpace(src.get(), kRGB, id, 0, nullptr));
  EXPECT_TRUE(converted) << "status " << GetLastColorConvertError();
  if (!converted) return {};
  Block back(ConvertDIBColorSpace(converted.get(), id, kRGB, 0, nullptr));
  EXPECT_TRUE(back) << "status " << GetLastColorConvertError();
  if (!back) return {};
  EXPECT_EQ(rxtest::HeaderOf(back.get()).biCompression, 0u);
  return rxtest::ReadDib(back.get());
}

// Round trip through ConvertColorSpace on the pixels packed R, G, B.
Image ThroughBuffers(const Image& photo, uint32_t id) {
  const size_t pixels = size_t(photo.width) * size_t(photo.height);
  std::vector<uint8_t> rgb(3 * pixels);
  for (int32_t y = 0, k = 0; y < photo.height; ++y)
    for (int32_t x = 0; x < photo.width; ++x, ++k)
      for (int c = 0; c < 3; ++c) rgb[3 * size_t(k) + size_t(c)] = photo.row(y)[3 * x + 2 - c];
  const size_t bytes = (id == kCMYK || id == kUCR) ? 4 : 3;
  std::vector<uint8_t> model(bytes * pixels);
  std::vector<uint8_t> back(3 * pixels);
  EXPECT_EQ(ConvertColorSpace(rgb.data(), model.data(), int(rgb.size()), kRGB, id, 0, nullptr),
            int(rgb.size()));
  EXPECT_EQ(ConvertColorSpace(model.data(), back.data(), int(model.size()), id, kRGB, 0, nullptr),
            int(model.size()));
  Image out = photo;
  for (int32_t y = 0, k = 0; y < photo.height; ++y)
    for (int32_t x = 0; x < photo.width; ++x, ++k)
      for (int c = 0; c < 3; ++c) out.row(y)[3 * x + 2 - c] = back[3 * size_t(k) + size_t(c)];
  return out;
}

// Round trip through SplitColorChannels and MergeColorChannels. A CMYK split
// comes out M, Y, K, C (id 10: their complements); the merge takes C, M, Y, K.
Image ThroughChannels(const Image& photo, uint32_t id) {
  Block src = MakeBlock(photo);
  std::array<HGLOBAL, 4> ch{};
  const int n = SplitColorChannels(src.get(), ch.data(), uint8_t(id));
  EXPECT_EQ(n, (id == kCMYK || id == kUCR) ? 4 : 3) << "status " << GetLastColorConvertError();
  std::array<Block, 4> owned;
  for (int c = 0; c < n; ++c) owned[size_t(c)] = Block(ch[size_t(c)]);
  if (n == 4) std::rotate(ch.begin(), ch.begin() + 3, ch.end());
  Block target = MakeBlock(rxtest::BlankImage(photo.width, photo.height, 24));
  EXPECT_EQ(MergeColorChannels(ch[0], ch[1], ch[2], ch[3], target.get(), uint8_t(id)), 1);
  return rxtest::ReadDib(target.get());
}

struct Loss {
  std::array<int, 3> max{};  // R, G, B
  std::array<double, 3> mean{};
};

Loss Measure(const Image& a, const Image& b) {
  Loss loss;
  std::array<uint64_t, 3> sum{};
  for (int32_t y = 0; y < a.height; ++y)
    for (int32_t x = 0; x < a.width; ++x)
      for (int c = 0; c < 3; ++c) {
        const int d = std::abs(int(a.row(y)[3 * x + 2 - c]) - int(b.row(y)[3 * x + 2 - c]));
        loss.max[size_t(c)] = std::max(loss.max[size_t(c)], d);
        sum[size_t(c)] += uint64_t(d);
      }
  const double n = double(a.width) * double(a.height);
  for (size_t c = 0; c < 3; ++c) loss.mean[c] = double(sum[c]) / n;
  return loss;
}

// The loss measured on the four photographs: the largest difference per channel
// over all of them, and the largest per-photograph mean. CMY and CMYK are exact.
struct Bound {
  uint32_t id;
  std::array<int, 3> max;
  std::array<double, 3> mean;
};
const Bound kBounds[] = {
    {kYUV, {3, 1, 3}, {1.740, 0.499, 1.946}},
    {kCMY, {0, 0, 0}, {0, 0, 0}},
    {kCMYK, {0, 0, 0}, {0, 0, 0}},
    {kYIQ, {3, 1, 3}, {1.897, 0.564, 1.353}},
    {kHSV, {3, 5, 3}, {0.060, 1.552, 0.044}},
    {kHSI, {4, 6, 3}, {1.201, 1.925, 0.520}},
    {kXYZ, {2, 2, 2}, {1.010, 2.000, 0.968}},
    {kLAB, {7, 3, 4}, {2.639, 1.410, 0.646}},
    {kUCR, {8, 8, 8}, {2.379, 2.379, 2.380}},
};

TEST(RoundTrip, SamplePhotographsThroughEveryModel) {
  std::vector<Image> photos;
  for (const std::string& name : rxtest::SampleNames()) photos.push_back(rxtest::LoadSample(name));
  for (const Bound& bound : kBounds) {
    SCOPED_TRACE(NameOf(bound.id));
    Loss worst;
    for (size_t p = 0; p < photos.size(); ++p) {
      SCOPED_TRACE(rxtest::SampleNames()[p]);
      const Image& photo = photos[p];
      const Image viaBuffers = ThroughBuffers(photo, bound.id);
      const Image viaChannels = ThroughChannels(photo, bound.id);
      EXPECT_TRUE(viaBuffers.rows == viaChannels.rows) << "buffers and channels differ";
      if (bound.id != kUCR) {  // no image is ever accepted as an id-10 source
        const Image viaImages = ThroughImages(photo, bound.id);
        EXPECT_TRUE(viaImages.rows == viaBuffers.rows) << "images and buffers differ";
      }
      const Loss loss = Measure(photo, viaBuffers);
      for (size_t c = 0; c < 3; ++c) {
        worst.max[c] = std::max(worst.max[c], loss.max[c]);
        worst.mean[c] = std::max(worst.mean[c], loss.mean[c]);
      }
    }
    std::printf("%-8s max %3d %3d %3d  mean %.4f %.4f %.4f\n", NameOf(bound.id), worst.max[0],
                worst.max[1], worst.max[2], worst.mean[0], worst.mean[1], worst.mean[2]);
    for (size_t c = 0; c < 3; ++c) {
      SCOPED_TRACE("channel " + std::string(1, "RGB"[c]));
      EXPECT_LE(worst.max[c], bound.max[c]);
      EXPECT_LE(worst.mean[c], bound.mean[c]);
    }
  }
}

}  // namespace
}  // namespace convtest
