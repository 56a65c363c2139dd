// Each level's build is an entry point marked with its target over the loops
// below, which are inlined into it (interleaved_pixels.cpp says why this form);
// it calls the pixel loops of its own level by name.
#include "filter/single_pass_3x3.h"

#include <algorithm>
#include <cstdint>

#include "filter/accumulator_ring.h"
#include "filter/builtin_kernels.h"
#include "filter/divisor.h"
#include "filter/interleaved_pixels.h"

namespace rx::filter {
namespace {

// Pixels per pass over the stack buffers of one output row, which stay in the
// first-level cache.
constexpr int64_t kChunk = 512;

template <FilterKind Kind>
inline constexpr BuiltinKernel kKernel3 = kBuiltinKernels[BuiltinKernelIndex(Kind, 3)];

// Every built-in 3 × 3 kernel has equal outer columns, so a target's sum is
// E(t - 1) + M(t) + E(t + 1), E and M being the weighted sums down one column of
// the outer and the middle kernel column.
template <FilterKind Kind>
constexpr bool OuterColumnsEqual() {
  for (int a = 0; a < 3; ++a)
    if (kKernel3<Kind>.k[a][0] != kKernel3<Kind>.k[a][2]) return false;
  return true;
}

// The three grey rows a kernel row reaches: kernel row 0 weighs the row below in
// storage order (the newest), row 2 the row above, as the pipeline's window does.
struct GreyRows {
  const uint16_t* above;
  const uint16_t* own;
  const uint16_t* below;
};

template <FilterKind Kind, int B>
RX_KERNEL_INLINE uint16_t ColumnSum(const GreyRows& rows, int64_t c) {
  constexpr auto& k = kKernel3<Kind>.k;
  return static_cast<uint16_t>(Product(k[0][B], rows.below[c]) + Product(k[1][B], rows.own[c]) +
                               Product(k[2][B], rows.above[c]));
}

// One output row, in chunks: the column sums (the chunk's edge columns clamped
// into the image), the deltas as the pipeline's finishing step forms them, and
// the channel moves.
template <FilterKind Kind, class Divide>
RX_KERNEL_INLINE void FilterRow(const GreyRows& rows, int64_t width, const uint8_t* source,
                                uint8_t* output, Divide divide, MovePixelsFn move) {
  static_assert(OuterColumnsEqual<Kind>());
  uint16_t outer[kChunk + 2];
  uint16_t middle[kChunk];
  uint16_t deltas[kChunk];
  for (int64_t first = 0; first < width; first += kChunk) {
    const int64_t count = std::min(kChunk, width - first);
    outer[0] = ColumnSum<Kind, 0>(rows, std::max<int64_t>(first - 1, 0));
    for (int64_t i = 0; i < count; ++i) {
      outer[i + 1] = ColumnSum<Kind, 0>(rows, first + i);
      middle[i] = ColumnSum<Kind, 1>(rows, first + i);
    }
    outer[count + 1] = ColumnSum<Kind, 0>(rows, std::min(first + count, width - 1));
    const uint16_t* own = rows.own + first;
    for (int64_t i = 0; i < count; ++i) {
      const auto sum = static_cast<uint16_t>(outer[i] + middle[i] + outer[i + 2]);
      const int16_t q = divide(static_cast<int16_t>(sum));
      const auto d = static_cast<int16_t>(static_cast<uint16_t>(q) - own[i]);
      deltas[i] = static_cast<uint16_t>(std::clamp<int16_t>(d, -255, 255));
    }
    move(source + 3 * first, output + 3 * first, deltas, count);
  }
}

// Rows in storage order; the grey of row r + 1 is derived before row r is
// written, so in place every grey comes from unfiltered bytes. Rows beyond the
// image repeat the edge row (the same grey row serves both).
template <FilterKind Kind, class Divide>
RX_KERNEL_INLINE void FilterRows(const PipelineImage& image, uint16_t* ring, uint32_t greyMode,
                                 Divide divide, GreyRowFn grey, MovePixelsFn move) {
  const int64_t width = image.width;
  uint16_t* slots[3] = {ring, ring + width, ring + 2 * width};
  auto sourceRow = [&](int64_t y) { return image.source + y * image.stride; };
  grey(sourceRow(0), width, greyMode, slots[0]);
  GreyRows rows{slots[0], slots[0], slots[0]};
  if (image.height > 1) {
    grey(sourceRow(1), width, greyMode, slots[1]);
    rows.below = slots[1];
  }
  for (int64_t r = 0; r < image.height; ++r) {
    FilterRow<Kind>(rows, width, sourceRow(r), image.output + r * image.stride, divide, move);
    rows.above = rows.own;
    rows.own = rows.below;
    if (r + 2 < image.height) {
      uint16_t* unused = slots[0];
      for (uint16_t* slot : slots)
        if (slot != rows.above && slot != rows.own) unused = slot;
      grey(sourceRow(r + 2), width, greyMode, unused);
      rows.below = unused;
    }
  }
}

// The divide rule of the kernel's divisor, fixed at compile time.
template <FilterKind Kind>
RX_KERNEL_INLINE void FilterImage(const PipelineImage& image, uint16_t* ring, uint32_t greyMode,
                                  GreyRowFn grey, MovePixelsFn move) {
  constexpr int16_t kDivisor = kKernel3<Kind>.divisor;
  const Divisor divisor(kDivisor);
  if constexpr (kDivisor == 1) {
    FilterRows<Kind>(image, ring, greyMode, KeepSum{}, grey, move);
  } else if constexpr (kDivisor > 0 && kDivisor <= 64 && (kDivisor & (kDivisor - 1)) == 0) {
    FilterRows<Kind>(image, ring, greyMode, ShiftSum{divisor}, grey, move);
  } else {
    FilterRows<Kind>(image, ring, greyMode, TruncateSum{divisor}, grey, move);
  }
}

template <FilterKind Kind>
void BaselinePass(const PipelineImage& image, uint16_t* ring, uint32_t greyMode) {
  FilterImage<Kind>(image, ring, greyMode, &GreyRow, &MovePixels);
}

template <FilterKind Kind>
RX_TARGET_AVX2 void Avx2Pass(const PipelineImage& image, uint16_t* ring, uint32_t greyMode) {
  FilterImage<Kind>(image, ring, greyMode, &GreyRowAvx2, &MovePixelsAvx2);
}

template <FilterKind Kind>
SinglePassRows PassFor(simd::Level level) {
  if (level >= simd::Level::kAvx2) return &Avx2Pass<Kind>;
  return &BaselinePass<Kind>;
}

}  // namespace

SinglePassRows ChooseSinglePass(FilterKind kind, int kernelSize, simd::Level level) {
  if (kernelSize != 3 || level < simd::Level::kBaseline) return nullptr;
  switch (kind) {
    case FilterKind::kAverage: return PassFor<FilterKind::kAverage>(level);
    case FilterKind::kBlur: return PassFor<FilterKind::kBlur>(level);
    case FilterKind::kSharpen: return PassFor<FilterKind::kSharpen>(level);
    case FilterKind::kSharpenMore: return PassFor<FilterKind::kSharpenMore>(level);
    default: return nullptr;
  }
}

}  // namespace rx::filter
