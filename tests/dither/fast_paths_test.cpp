// The optimised loops against the plain ones, byte for byte: the fast diffusion
// kernels on error rows of any 16-bit content (including values the fast
// kernels' tables do not cover), the fast window kernel, every export at every
// depth on random sources and photographs (whose bright parts take the 3-3-2
// errors of the accumulating schemes past the tables), and the ordered dither.
// The optimised passes with a baseline and an AVX2 build are run in both.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "dither/diffusion_kernels.h"
#include "dither/diffusion_scheme.h"
#include "dither/fast/fast_diffusion_rows.h"
#include "dither/fast/fast_window_kernel.h"
#include "dither/fast/share_tables.h"
#include "exports_support.h"
#include "tests/support/level_scope.h"

namespace {

using dithertest::AllVariants;
using dithertest::ExportVariant;
using rx::dither::DiffusionMode;
using rx::dither::DiffusionScheme;
using rxtest::Image;

using rx::simd::Level;

// ---- Row kernels -------------------------------------------------------------------

constexpr int kMargin = rx::dither::kErrorRowMargin;

// Error rows E0 ... EK of one channel with margins, and the scratch row the
// fast kernels write their errors to.
struct ChannelRows {
  std::vector<std::vector<int16_t>> rows;
  std::vector<int16_t*> pointers;
  std::vector<int16_t> scratch;
  int16_t* scratchAt = nullptr;

  ChannelRows(int rowCount, int width)
      : rows(size_t(rowCount), std::vector<int16_t>(size_t(width + 2 * kMargin))),
        scratch(size_t(width + 2 * kMargin), 0) {
    for (auto& r : rows) pointers.push_back(r.data() + kMargin);
    scratchAt = scratch.data() + kMargin;
  }
  ChannelRows(const ChannelRows& other)
      : ChannelRows(int(other.rows.size()), int(other.scratch.size()) - 2 * kMargin) {
    rows = other.rows;
  }
  ChannelRows& operator=(const ChannelRows&) = delete;
  // Entries x = 0 ... width - 1 of E1 ... EK: what the rows below hold after a
  // row (the margins are never read again).
  std::vector<int16_t> Below(int width) const {
    std::vector<int16_t> out;
    for (size_t i = 1; i < rows.size(); ++i)
      out.insert(out.end(), rows[i].begin() + kMargin, rows[i].begin() + kMargin + width);
    return out;
  }
};

// A value for an error-row entry: usually what images produce, often the edges
// of the fast kernels' tables, sometimes anything 16 bits hold.
int16_t EntryValue(std::mt19937& rng, bool wild) {
  const int32_t low = rx::dither::kTableLow, high = rx::dither::kTableHigh;
  const int32_t edges[] = {low - 1, low, low + 1, high - 1, high,  high + 1,    0,
                           128,     129, 255,     -32768,   32767, 32767 - 255, -32768 + 300};
  switch (rng() % (wild ? 3 : 8)) {
    case 0:
      return int16_t(edges[rng() % std::size(edges)]);
    case 1:
      return int16_t(rng());
    default:
      return int16_t(int32_t(rng() % 700) - 200);
  }
}

void Fill(ChannelRows& channel, std::mt19937& rng, bool wild) {
  for (auto& row : channel.rows)
    for (auto& v : row) v = EntryValue(rng, wild);
}

template <const DiffusionScheme& S, DiffusionMode M, Level L>
void CompareBilevelKernels(const char* name) {
  std::mt19937 rng(7);
  const int rowCount = S.rowsBelow + 1;
  for (int width : {1, 2, 3, 7, 8, 9, 15, 16, 17, 33, 64, 511, 512, 513, 1100}) {
    for (int trial = 0; trial < 12; ++trial) {
      const bool wild = trial % 3 == 2;
      // One channel.
      ChannelRows plain(rowCount, width);
      Fill(plain, rng, wild);
      ChannelRows fast(plain);
      const size_t bytes = size_t((width + 7) / 8);
      std::vector<uint8_t> plainOut(bytes + 2, 0x5A), fastOut(bytes + 2, 0x5A);
      rx::dither::BilevelRowKernel<S, M>(plain.pointers.data(), plainOut.data(), width);
      int16_t* const* channelRows[1] = {fast.pointers.data()};
      int16_t* scratch[1] = {fast.scratchAt};
      uint8_t* out[1] = {fastOut.data()};
      rx::dither::FastBilevelRowKernel<S, M, 1, L>(channelRows, scratch, out, width);
      ASSERT_EQ(fastOut, plainOut) << name << " width " << width << " trial " << trial;
      ASSERT_EQ(fast.Below(width), plain.Below(width))
          << name << " width " << width << " trial " << trial;

      // Three channels at once against three plain runs.
      std::vector<ChannelRows> plain3, fast3;
      std::vector<std::vector<uint8_t>> plainOut3, fastOut3;
      for (int c = 0; c < 3; ++c) {
        plain3.emplace_back(rowCount, width);
        Fill(plain3.back(), rng, wild && c == 1);
        fast3.emplace_back(plain3.back());
        plainOut3.emplace_back(bytes, 0);
        fastOut3.emplace_back(bytes, 0);
        rx::dither::BilevelRowKernel<S, M>(plain3[size_t(c)].pointers.data(),
                                           plainOut3.back().data(), width);
      }
      int16_t* const* rows3[3] = {fast3[0].pointers.data(), fast3[1].pointers.data(),
                                  fast3[2].pointers.data()};
      int16_t* scratch3[3] = {fast3[0].scratchAt, fast3[1].scratchAt, fast3[2].scratchAt};
      uint8_t* out3[3] = {fastOut3[0].data(), fastOut3[1].data(), fastOut3[2].data()};
      rx::dither::FastBilevelRowKernel<S, M, 3, L>(rows3, scratch3, out3, width);
      for (size_t c = 0; c < 3; ++c) {
        ASSERT_EQ(fastOut3[c], plainOut3[c]) << name << " channel " << c << " width " << width;
        ASSERT_EQ(fast3[c].Below(width), plain3[c].Below(width))
            << name << " channel " << c << " width " << width;
      }
    }
  }
}

template <const DiffusionScheme& S, DiffusionMode M, Level L>
void CompareRgb332Kernels(const char* name) {
  std::mt19937 rng(11);
  const int rowCount = S.rowsBelow + 1;
  for (int width : {1, 2, 5, 8, 17, 64, 513, 1100}) {
    for (int trial = 0; trial < 12; ++trial) {
      std::vector<ChannelRows> plain, fast;
      for (int c = 0; c < 3; ++c) {
        plain.emplace_back(rowCount, width);
        Fill(plain.back(), rng, trial % 3 == c);
        fast.emplace_back(plain.back());
      }
      std::vector<uint8_t> plainOut(size_t(width) + 2, 0x5A), fastOut(size_t(width) + 2, 0x5A);
      rx::dither::Rgb332RowKernel<S, M>(plain[0].pointers.data(), plain[1].pointers.data(),
                                        plain[2].pointers.data(), plainOut.data(), width);
      int16_t* scratch[3] = {fast[0].scratchAt, fast[1].scratchAt, fast[2].scratchAt};
      rx::dither::FastRgb332RowKernel<S, M, L>(fast[0].pointers.data(), fast[1].pointers.data(),
                                               fast[2].pointers.data(), scratch, fastOut.data(),
                                               width);
      ASSERT_EQ(fastOut, plainOut) << name << " width " << width << " trial " << trial;
      for (size_t c = 0; c < 3; ++c)
        ASSERT_EQ(fast[c].Below(width), plain[c].Below(width))
            << name << " channel " << c << " width " << width;
    }
  }
}

template <const DiffusionScheme& S, Level L>
void CompareBothModes(const char* name) {
  CompareBilevelKernels<S, DiffusionMode::kAccumulate, L>(name);
  CompareBilevelKernels<S, DiffusionMode::kOverwrite, L>(name);
  CompareRgb332Kernels<S, DiffusionMode::kAccumulate, L>(name);
  CompareRgb332Kernels<S, DiffusionMode::kOverwrite, L>(name);
}

// Every scheme the fast passes are built for, from the same list.
template <Level L>
void CompareAllSchemes() {
#define RX_COMPARE_SCHEME(scheme) CompareBothModes<rx::dither::scheme, L>(#scheme);
  RX_DIFFUSION_SCHEMES(RX_COMPARE_SCHEME)
#undef RX_COMPARE_SCHEME
}

// Each build of the vectorised passes this processor runs.
TEST(FastDiffusionKernels, MatchThePlainKernelsOnAnyRows) {
  {
    SCOPED_TRACE("baseline build");
    CompareAllSchemes<Level::kBaseline>();
  }
  if (rx::simd::ProcessorLevel() >= Level::kAvx2) {
    SCOPED_TRACE("AVX2 build");
    CompareAllSchemes<Level::kAvx2>();
  }
}

// The window kernel: rows of pixel values 0 ... 255 (what the row protocol feeds
// it), one and three rows at once against the plain kernel run row by row.
template <rx::dither::WindowCarry Carry>
void CompareWindowKernels(const char* name) {
  std::mt19937 rng(13);
  for (int width : {1, 2, 3, 7, 8, 9, 16, 17, 31, 64, 100}) {
    for (int trial = 0; trial < 20; ++trial) {
      // Few distinct values make ties, which the ranking must break the plain way.
      auto value = [&]() -> int16_t {
        switch (trial % 4) {
          case 0:
            return int16_t((rng() % 3) * 127);  // 0, 127, 254
          case 1:
            return int16_t(rng() % 8 * 30);
          default:
            return int16_t(rng() % 256);
        }
      };
      std::vector<std::vector<int16_t>> plain(6, std::vector<int16_t>(size_t(width) + 1));
      for (auto& row : plain)
        for (auto& v : row) v = value();
      std::vector<std::vector<int16_t>> fast = plain;
      const size_t bytes = size_t((width + 7) / 8);
      std::vector<std::vector<uint8_t>> plainOut(3, std::vector<uint8_t>(bytes + 1, 0x33));
      std::vector<std::vector<uint8_t>> fastOut = plainOut;
      for (size_t c = 0; c < 3; ++c)
        rx::dither::WindowRowKernel(plain[2 * c].data(), plain[2 * c + 1].data(),
                                    plainOut[c].data(), width, Carry);
      int16_t* tops[3] = {fast[0].data(), fast[2].data(), fast[4].data()};
      int16_t* bottoms[3] = {fast[1].data(), fast[3].data(), fast[5].data()};
      uint8_t* outs[3] = {fastOut[0].data(), fastOut[1].data(), fastOut[2].data()};
      if (trial % 2) {
        rx::dither::FastWindowRowKernel<Carry, 3>(tops, bottoms, outs, width);
      } else {
        for (size_t c = 0; c < 3; ++c)
          rx::dither::FastWindowRowKernel<Carry, 1>(tops + c, bottoms + c, outs + c, width);
      }
      ASSERT_EQ(fastOut, plainOut) << name << " width " << width << " trial " << trial;
      ASSERT_EQ(fast, plain) << name << " width " << width << " trial " << trial;
    }
  }
}

TEST(FastWindowKernel, MatchesThePlainKernel) {
  CompareWindowKernels<rx::dither::WindowCarry::kFull>("smooth");
  CompareWindowKernels<rx::dither::WindowCarry::kHalved>("sharp");
}

// ---- Exports -----------------------------------------------------------------------

std::vector<uint8_t> Run(const ExportVariant& v, HGLOBAL source, int bits, Level level) {
  const rxtest::LevelScope scope(level);
  HGLOBAL result = v.call(source, bits);
  EXPECT_NE(result, nullptr) << v.name << " bits " << bits << " (" << rx::simd::LevelName(level)
                             << ")";
  EXPECT_EQ(dithertest::FilterStatus(), 0u) << v.name << " bits " << bits;
  if (!result) return {};
  std::vector<uint8_t> bytes = rxtest::BlockBytes(result);
  GlobalFree(result);
  return bytes;
}

// The fast path at every level against the plain path.
void ExpectFastMatchesPlain(const ExportVariant& v, const Image& source, int bits,
                            const std::string& what) {
  HGLOBAL h = rxtest::MakeDib(source);
  const std::vector<uint8_t> plain = Run(v, h, bits, Level::kPlain);
  for (Level level : rxtest::LevelsFrom(Level::kBaseline)) {
    const std::vector<uint8_t> fast = Run(v, h, bits, level);
    const std::string diff = dithertest::FirstDifference(fast, plain);
    EXPECT_TRUE(diff.empty()) << v.name << " to " << bits << " bits, " << what << " ("
                              << rx::simd::LevelName(level) << "): " << diff;
  }
  GlobalFree(h);
}

TEST(FastDitherExports, MatchThePlainPathOnRandomSources) {
  const int widths[] = {1, 2, 3, 4, 5, 7, 8, 9, 31, 32, 33};
  const int heights[] = {1, 2, 5};
  struct Kind {
    uint16_t bits;
    bool randomPadding;
  };
  const Kind kinds[] = {{4, false}, {8, false}, {24, false}, {4, true}, {8, true}};
  uint32_t seed = 500;
  for (const ExportVariant& v : AllVariants())
    for (const Kind& kind : kinds)
      for (int bits : v.acceptedBits) {
        if (bits >= kind.bits) continue;
        auto source = [&](int w, int h) {
          Image image = rxtest::RandomImage(w, h, kind.bits, ++seed);
          if (kind.randomPadding) {
            std::mt19937 rng(seed);
            for (auto& b : image.rows) b = uint8_t(rng());
          }
          return image;
        };
        for (int w : widths)
          for (int h : heights)
            ExpectFastMatchesPlain(v, source(w, h), bits,
                                   std::to_string(kind.bits) + "-bit " + std::to_string(w) + " x " +
                                       std::to_string(h) + " seed " + std::to_string(seed));
        ExpectFastMatchesPlain(v, source(67, 41), bits, std::to_string(kind.bits) + "-bit 67 x 41");
        // Wider than one chunk of the spread below the row.
        ExpectFastMatchesPlain(v, source(1037, 3), bits,
                               std::to_string(kind.bits) + "-bit 1037 x 3");
      }
}

// Widths around the steps in which the fast pass walks two 1-bit rows together
// (128 columns, the lower row two steps behind) and the chunks of its spread.
TEST(FastDitherExports, MatchThePlainPathAcrossStepBoundaries) {
  uint32_t seed = 900;
  for (const ExportVariant& v : AllVariants())
    for (int w : {63, 64, 65, 127, 128, 129, 191, 192, 193, 257, 511, 512, 513})
      for (int h : {2, 3, 4}) {
        const Image source = rxtest::RandomImage(w, h, 24, ++seed);
        for (int bits : v.acceptedBits)
          ExpectFastMatchesPlain(
              v, source, bits,
              std::to_string(w) + " x " + std::to_string(h) + " seed " + std::to_string(seed));
      }
}

// 8-bit sources with a grey-ramp colour table, whose 1-bit rows the fast pass
// walks as a wavefront of up to four rows (64 columns a step, each row 128
// behind the one before): every width and height small enough to start and end
// the wavefront in every way, then widths around its steps with enough rows for
// four in flight. A table one entry off the ramp takes the two-row walk.
TEST(FastDitherExports, MatchThePlainPathOnGreyRampSources) {
  const Image ramp = rxtest::BlankImage(1, 1, 8);
  Image offRamp = ramp;
  for (int c = 0; c < 3; ++c) offRamp.colorTable[size_t(4 * 200 + c)] = 201;
  uint32_t seed = 1300;
  auto source = [&](int w, int h, const Image& table) {
    Image image = rxtest::RandomImage(w, h, 8, ++seed);
    image.colorTable = table.colorTable;
    return image;
  };
  auto label = [&](int w, int h) {
    return "grey ramp " + std::to_string(w) + " x " + std::to_string(h) + " seed " +
           std::to_string(seed);
  };
  for (const ExportVariant& v : AllVariants()) {
    for (int w = 1; w <= 70; ++w)
      for (int h = 1; h <= 9; ++h) ExpectFastMatchesPlain(v, source(w, h, ramp), 1, label(w, h));
    for (int w : {127, 128, 129, 191, 192, 193, 255, 256, 257, 383, 384, 385, 449, 513, 1037})
      for (int h : {3, 6, 9}) ExpectFastMatchesPlain(v, source(w, h, ramp), 1, label(w, h));
    ExpectFastMatchesPlain(v, source(300, 7, offRamp), 1, "one entry off the ramp");
  }
}

// The centre of a photograph in sanitizer builds, where the whole is slow.
Image SweepPart(const Image& photo) {
  const int w = 160, h = 120;
  if (!dithertest::Sanitized() || (w >= photo.width && h >= photo.height)) return photo;
  Image out = rxtest::BlankImage(w, h, 24);
  const int x0 = (photo.width - w) / 2, y0 = (photo.height - h) / 2;
  for (int r = 0; r < h; ++r) std::memcpy(out.row(r), photo.row(y0 + r) + 3 * x0, size_t(3 * w));
  return out;
}

TEST(FastDitherExports, MatchThePlainPathOnPhotographs) {
  for (const std::string& name : rxtest::SampleNames()) {
    const Image photo = SweepPart(rxtest::LoadSample(name));
    const Image sources[] = {photo, dithertest::GreyIndexImage(photo, 8),
                             dithertest::GreyIndexImage(photo, 4)};
    for (const Image& source : sources)
      for (const ExportVariant& v : AllVariants())
        for (int bits : v.acceptedBits)
          if (bits < source.bits)
            ExpectFastMatchesPlain(v, source, bits,
                                   name + " as " + std::to_string(source.bits) + "-bit");
  }
}

// ---- Ordered dithering ---------------------------------------------------------------

HGLOBAL Ordered(HGLOBAL source, int type, Level level) {
  const rxtest::LevelScope scope(level);
  return DitherOrdered(source, type);
}

void ExpectOrderedFastMatchesPlain(const Image& source, int type, const std::string& what) {
  HGLOBAL h = rxtest::MakeDib(source);
  HGLOBAL plain = Ordered(h, type, Level::kPlain);
  ASSERT_NE(plain, nullptr) << what;
  for (Level level : rxtest::LevelsFrom(Level::kBaseline)) {
    HGLOBAL fast = Ordered(h, type, level);
    ASSERT_NE(fast, nullptr) << what;
    const std::string diff =
        dithertest::FirstDifference(rxtest::BlockBytes(fast), rxtest::BlockBytes(plain));
    EXPECT_TRUE(diff.empty()) << "type " << type << ", " << what << " ("
                              << rx::simd::LevelName(level) << "): " << diff;
    GlobalFree(fast);
  }
  GlobalFree(plain);
  GlobalFree(h);
}

TEST(FastOrderedDither, MatchesThePlainPath) {
  uint32_t seed = 70;
  for (int type = 0; type < 7; ++type) {
    for (int w : {1, 2, 3, 5, 7, 8, 9, 15, 16, 17, 23, 24, 25, 39, 40, 41, 64, 81})
      for (int h : {1, 3, 16, 17}) {
        Image source = rxtest::RandomImage(w, h, 8, ++seed);
        // Dark images too (the scale to the image's largest byte matters), and
        // random padding bytes, which must not be read as pixels.
        if (seed % 3 == 1)
          for (auto& b : source.rows) b = uint8_t(b % 37);
        if (seed % 3 == 2)
          for (int r = 0; r < h; ++r)
            for (size_t x = size_t(w); x < source.stride(); ++x) source.row(r)[x] = 255;
        ExpectOrderedFastMatchesPlain(
            source, type,
            std::to_string(w) + " x " + std::to_string(h) + " seed " + std::to_string(seed));
      }
    ExpectOrderedFastMatchesPlain(rxtest::BlankImage(19, 7, 8), type, "all black");
    for (const std::string& name : rxtest::SampleNames())
      ExpectOrderedFastMatchesPlain(dithertest::GreyIndexImage(rxtest::LoadSample(name), 8), type,
                                    name);
  }
}

// The plain path refuses an image with two planes when it reduces the byte copy
// (which shares the source's header) to 1 bit; so does the optimised one.
TEST(FastOrderedDither, RefusesWhatThePlainPathRefuses) {
  HGLOBAL h = rxtest::MakeDib(rxtest::RandomImage(10, 4, 8, 5));
  auto* p = static_cast<uint8_t*>(GlobalLock(h));
  const uint16_t planes = 2;
  std::memcpy(p + 12, &planes, 2);
  GlobalUnlock(h);
  for (Level level : rxtest::AvailableLevels()) {
    const size_t live = RxLiveBlockCount();
    EXPECT_EQ(Ordered(h, 4, level), nullptr) << rx::simd::LevelName(level);
    EXPECT_EQ(RxLiveBlockCount(), live);
    EXPECT_EQ(rxtest::LockCountOf(h), 0u);
  }
  GlobalFree(h);
}

}  // namespace
