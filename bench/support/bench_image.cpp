/*
 * Builds benchmark inputs: synthetic photographs, decoded PNG files, grey and packed copies, and
 * bitmaps in global memory blocks. Pictures travel as Picture values stored bottom-up, so the PNG
 * reader and the packer both flip the row order. PhotoLike passes one generator by reference
 * through its wave fields, grain and shapes; each draw shifts all later ones, so the order of
 * draws is part of what a seed means. GradientCardDib stands apart, writing straight into its
 * block with its own generator.
 */
#include "support/bench_image.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <random>
#include <stdexcept>

namespace rxbench {

namespace {

// xorshift64*: fast, seeded, and the same on every machine.
class Random {
 public:
  // The + 1 lets seed 0 start from state 1; from a state of 0 the shifts would yield 0 for ever.
  explicit Random(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
  uint64_t Next() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return state_ * 0x2545F4914F6CDD1Dull;
  }
  // Uniform in [0, n).
  int Below(int n) { return int((Next() >> 33) % uint64_t(n)); }
  double Unit() { return double(Next() >> 11) * 0x1.0p-53; }

 private:
  uint64_t state_;
};

uint8_t Clamp(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// Film grain: a triangular distribution in [-amplitude, amplitude].
int Grain(Random& random, int amplitude) {
  // Returns without drawing, so a shape with no grain leaves the generator where it was; drawing
  // here would change the shapes that follow.
  if (amplitude == 0) return 0;
  // With amplitude 8 each draw is 0 to 8, so 9 of the 81 pairs give 0 but only one gives 8.
  return random.Below(amplitude + 1) - random.Below(amplitude + 1);
}

// A smooth field over the picture: 128 plus a few low-frequency waves, evaluated
// separably (cos(a + b) = cos a cos b - sin a sin b) so that each pixel costs a
// few multiplications rather than calls to cos.
struct Waves {
  static constexpr int kCount = 3;
  std::vector<double> cx[kCount], sx[kCount], cy[kCount], sy[kCount];
  double amplitude[kCount];

  Waves(Random& random, int32_t width, int32_t height) {
    for (int k = 0; k < kCount; ++k) {
      const double fx = 0.3 + 2.2 * random.Unit(), fy = 0.3 + 2.2 * random.Unit();
      const double phase = 2 * std::numbers::pi * random.Unit();
      // Three amplitudes below 60 can carry the field anywhere between -52 and 308, which is why
      // PhotoLike clamps it.
      amplitude[k] = 25 + 35 * random.Unit();
      for (int32_t x = 0; x < width; ++x) {
        const double a = 2 * std::numbers::pi * fx * x / width + phase;
        cx[k].push_back(std::cos(a));
        sx[k].push_back(std::sin(a));
      }
      for (int32_t y = 0; y < height; ++y) {
        const double b = 2 * std::numbers::pi * fy * y / height;
        cy[k].push_back(std::cos(b));
        sy[k].push_back(std::sin(b));
      }
    }
  }
  double At(int32_t x, int32_t y) const {
    double v = 128;
    for (int k = 0; k < kCount; ++k) {
      const auto i = size_t(x), j = size_t(y);
      v += amplitude[k] * (cx[k][i] * cy[k][j] - sx[k][i] * sy[k][j]);
    }
    return v;
  }
};

// A flat-coloured object with a gentle shading ramp and its own grain: a disc or
// a rectangle, whose border is a hard edge against what lies beneath.
struct Shape {
  bool disc;
  int32_t cx, cy, rx, ry;
  int colour[3];
  double ramp[3];
  int grain;
};

Shape RandomShape(Random& random, int32_t width, int32_t height) {
  Shape s;
  s.disc = random.Below(2) == 0;
  const int32_t side = std::min(width, height);
  s.cx = random.Below(width);
  s.cy = random.Below(height);
  // Paint divides by the radii, hence the minimum of 1. The inner max keeps Below from taking a
  // remainder by 0 when side is under 7; a side of 4096 gives radii of 1 to 585.
  s.rx = 1 + random.Below(std::max(1, side / 7));
  s.ry = 1 + random.Below(std::max(1, side / 7));
  for (int c = 0; c < 3; ++c) {
    s.colour[c] = random.Below(256);
    s.ramp[c] = (random.Unit() - 0.5) * 60;
  }
  s.grain = random.Below(24);
  return s;
}

void Paint(Picture& picture, const Shape& s, Random& random) {
  const int32_t x0 = std::max(0, s.cx - s.rx), x1 = std::min(picture.width - 1, s.cx + s.rx);
  const int32_t y0 = std::max(0, s.cy - s.ry), y1 = std::min(picture.height - 1, s.cy + s.ry);
  for (int32_t y = y0; y <= y1; ++y) {
    uint8_t* row = picture.row(y);
    const double dy = double(y - s.cy) / s.ry;
    for (int32_t x = x0; x <= x1; ++x) {
      const double dx = double(x - s.cx) / s.rx;
      if (s.disc && dx * dx + dy * dy > 1) continue;
      for (int c = 0; c < 3; ++c) {
        const double shade = s.ramp[c] * (dx + dy) / 2;
        // colour and ramp are in red, green, blue order; 2 - c turns that into the stored blue,
        // green, red.
        row[3 * size_t(x) + size_t(2 - c)] =
            Clamp(s.colour[c] + int(shade) + Grain(random, s.grain));
      }
    }
  }
}

}  // namespace

Picture PhotoLike(int32_t width, int32_t height, uint32_t seed) {
  Picture picture;
  picture.width = width;
  picture.height = height;
  picture.bytes.assign(picture.stride() * size_t(height), 0);
  Random random(seed);
  const Waves red(random, width, height), green(random, width, height), blue(random, width, height);
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = picture.row(y);
    for (int32_t x = 0; x < width; ++x) {
      row[3 * x + 0] = Clamp(int(blue.At(x, y)) + Grain(random, 8));
      row[3 * x + 1] = Clamp(int(green.At(x, y)) + Grain(random, 8));
      row[3 * x + 2] = Clamp(int(red.At(x, y)) + Grain(random, 8));
    }
  }
  // A shape's own draws finish before Paint draws its grain, and later shapes cover earlier ones.
  // Width and height must be at least 1, as RandomShape takes remainders by them.
  for (int n = 0; n < 90; ++n) Paint(picture, RandomShape(random, width, height), random);
  return picture;
}

Picture LoadPng(const std::string& path) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str()))
    throw std::runtime_error("cannot read " + path + ": " + png.message);
  png.format = PNG_FORMAT_BGR;
  std::vector<uint8_t> top(PNG_IMAGE_SIZE(png));
  // The row stride of 0 asks for rows without padding, matching the packed length used in the copy
  // below.
  if (!png_image_finish_read(&png, nullptr, top.data(), 0, nullptr)) {
    png_image_free(&png);
    throw std::runtime_error("cannot decode " + path + ": " + png.message);
  }
  Picture picture;
  picture.width = int32_t(png.width);
  picture.height = int32_t(png.height);
  picture.bytes.assign(picture.stride() * size_t(picture.height), 0);
  const size_t packed = size_t(png.width) * 3;
  for (int32_t y = 0; y < picture.height; ++y)  // PNG rows run top-down, DIB rows bottom-up
    std::memcpy(picture.row(picture.height - 1 - y), top.data() + size_t(y) * packed, packed);
  return picture;
}

std::vector<std::string> SamplePhotoPaths() {
  std::vector<std::string> paths;
  std::error_code error;
  // With the error_code overload, a directory that cannot be opened gives an empty list instead of
  // an exception.
  for (const auto& entry : std::filesystem::directory_iterator(RX_BENCH_SAMPLES_DIR, error))
    if (entry.path().extension() == ".png") paths.push_back(entry.path().string());
  std::sort(paths.begin(), paths.end());
  return paths;
}

std::string StemOf(const std::string& path) { return std::filesystem::path(path).stem().string(); }

Picture GreyOf(const Picture& picture) {
  Picture grey;
  grey.width = picture.width;
  grey.height = picture.height;
  grey.channels = 1;
  grey.bytes.assign(grey.stride() * size_t(grey.height), 0);
  for (int32_t y = 0; y < picture.height; ++y) {
    const uint8_t* in = picture.row(y);
    uint8_t* out = grey.row(y);
    for (int32_t x = 0; x < picture.width; ++x) {
      const unsigned b = in[3 * x], g = in[3 * x + 1], r = in[3 * x + 2];
      // The weights add up to 256, so white stays 255 and the byte cannot overflow. Pure red gives
      // 77 * 255 = 19635, and shifted right by 8 that is 76.
      out[x] = static_cast<uint8_t>((77 * r + 150 * g + 29 * b) >> 8);
    }
  }
  return grey;
}

std::vector<uint8_t> Packed(const Picture& picture, const char* order) {
  // Any order other than "RGB" copies the bytes as stored. The swap works in groups of three, so
  // it needs a 3-channel picture.
  const bool swap = std::strcmp(order, "RGB") == 0;
  const size_t rowBytes = size_t(picture.channels) * size_t(picture.width);
  std::vector<uint8_t> out(rowBytes * size_t(picture.height));
  for (int32_t y = 0; y < picture.height; ++y) {
    const uint8_t* in = picture.row(picture.height - 1 - y);
    uint8_t* to = out.data() + size_t(y) * rowBytes;
    if (!swap) {
      std::memcpy(to, in, rowBytes);
      continue;
    }
    for (size_t i = 0; i < rowBytes; i += 3) {
      to[i] = in[i + 2];
      to[i + 1] = in[i + 1];
      to[i + 2] = in[i];
    }
  }
  return out;
}

HGLOBAL MakeDib(const Picture& picture) {
  const uint16_t bits = picture.channels == 1 ? 8 : 24;
  const size_t table = bits == 8 ? 256 * 4 : 0;
  const size_t image = picture.bytes.size();
  // GHND makes the block movable and zero-filled; the palette loop relies on that for the fourth
  // byte of each entry. The caller owns the returned handle.
  HGLOBAL block = GlobalAlloc(GHND, 40 + table + image);
  if (block == nullptr) return nullptr;
  auto* p = static_cast<uint8_t*>(GlobalLock(block));
  if (p == nullptr) {
    GlobalFree(block);
    return nullptr;
  }
  // The ten words lay out a BITMAPINFOHEADER on a little-endian machine. The fourth holds the
  // plane count in its low half and the bit depth above it: 0x180001 for 24 bits. A positive
  // height means bottom-up rows.
  const uint32_t header[10] = {40,
                               uint32_t(picture.width),
                               uint32_t(picture.height),
                               1u | uint32_t(bits) << 16,
                               0,
                               uint32_t(image),
                               2835,
                               2835,
                               bits == 8 ? 256u : 0u,
                               0};
  std::memcpy(p, header, sizeof header);
  for (size_t i = 0; i < table / 4; ++i) p[40 + 4 * i] = p[41 + 4 * i] = p[42 + 4 * i] = uint8_t(i);
  // Picture pads its rows just as a DIB does, so the pixels go over in one copy.
  std::memcpy(p + 40 + table, picture.bytes.data(), image);
  GlobalUnlock(block);
  return block;
}

HGLOBAL GradientCardDib(int32_t side, uint16_t depth, uint32_t seed) {
  // Rounds the row's bits up to whole 32-bit words: 5 pixels of depth 4 are 20 bits, hence 4
  // bytes.
  const size_t stride = ((size_t(depth) * size_t(side) + 31) / 32) * 4;
  const size_t table = depth == 24 ? 0 : (size_t(1) << depth) * 4;
  HGLOBAL block = GlobalAlloc(GHND, 40 + table + stride * size_t(side));
  if (block == nullptr) return nullptr;
  auto* p = static_cast<uint8_t*>(GlobalLock(block));
  if (p == nullptr) {
    GlobalFree(block);
    return nullptr;
  }
  const uint32_t header[10] = {40, uint32_t(side), uint32_t(side), 1u | uint32_t(depth) << 16, 0,
                               uint32_t(stride * size_t(side)), 2835, 2835, 0, 0};
  std::memcpy(p, header, sizeof header);
  const uint32_t entries = uint32_t(table / 4);
  for (uint32_t i = 0; i < entries; ++i) {
    // Depth 4 gives steps of 17 (entry 15 is 255) and depth 8 gives i itself. Depth 24 has no
    // entries, so the division is never reached.
    const auto level = static_cast<uint8_t>(i * 255 / (entries - 1));
    uint8_t* q = p + 40 + 4 * i;
    q[0] = q[1] = q[2] = level;
  }
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> noise(-12, 12);
  uint8_t* bits = p + 40 + table;
  for (int32_t y = 0; y < side; ++y) {
    uint8_t* row = bits + size_t(y) * stride;
    for (int32_t x = 0; x < side; ++x) {
      // Integer division numbers the blocks, and one block in three along each row or column is an
      // edge block.
      const bool edge = ((x / 512) + (y / 384)) % 3 == 0;
      const int base[3] = {x * 255 / side, y * 255 / side, edge ? 220 : (x + y) * 127 / side};
      int v[3];
      // Three draws are made per pixel whatever the depth, so one seed gives the same grain at
      // each depth.
      for (int c = 0; c < 3; ++c) v[c] = Clamp(base[c] + noise(rng));
      if (depth == 24) {
        for (int c = 0; c < 3; ++c) row[3 * x + c] = static_cast<uint8_t>(v[c]);
      } else {
        const int grey = (v[0] + 2 * v[1] + v[2]) / 4;
        // In the 4-bit case two pixels share a byte, the even x in the high half. The OR needs the
        // block's zero fill. Grey 200 becomes index 12, which the palette shows as 204.
        if (depth == 8)
          row[x] = static_cast<uint8_t>(grey);
        else
          row[x / 2] = static_cast<uint8_t>(row[x / 2] | ((grey >> 4) << (x % 2 ? 0 : 4)));
      }
    }
  }
  GlobalUnlock(block);
  return block;
}

void ReportPixels(benchmark::State& state, double pixels) {
  // Call this after the benchmark loop, when iterations() holds the full count; pixels is the
  // amount for one iteration.
  state.SetItemsProcessed(int64_t(double(state.iterations()) * pixels));
  // An inverted rate of pixels × 1e-9 per second reads as nanoseconds per pixel.
  state.counters["ns_per_px"] = benchmark::Counter(
      pixels * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace rxbench
