// Each level's build of an engine is an entry point marked with its target over
// the loops below, which are inlined into it (interleaved_pixels.cpp says why
// this form). The entries are instantiated here for every kind and size the
// pipeline runs, by RowEngine's constructor.
#include "filter/row_engines.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "filter/builtin_kernels.h"
#include "filter/interleaved_pixels.h"

namespace rx::filter {
namespace {

// ---- The inner loops every engine is built from ---------------------------------
//
// One kernel row a spreads a source row's grey values over the pending output
// row of window entry a: cell t receives sum over b of K[a][b] × g(t + h - b),
// columns beyond the image clamped to the edge column. Gathering per target
// cell gives each cell exactly the sum the scattering description gives it (the
// same products, added modulo 2^16), and lets the interior run as one tight loop
// that the compiler vectorises.

// Coefficients of one kernel row known only at run time.
struct RuntimeRow {
  const int16_t* c;
  constexpr int16_t operator[](int b) const { return c[b]; }
};

// One row's taps at target t of an interior span: every column t + h - b lies
// in the image. Unrolled over b at compile time, so constant coefficients fold
// into shifts and additions and zero taps vanish.
template <int Size, class Row, int... B>
RX_KERNEL_INLINE uint16_t InteriorTaps(const uint16_t* centre, const Row& row,
                                       std::integer_sequence<int, B...>) {
  constexpr int h = Size / 2;
  uint16_t sum = 0;
  ((sum = static_cast<uint16_t>(sum + Product(row[B], centre[h - B]))), ...);
  return sum;
}

// The same at a target near an edge (or in an image narrower than the kernel):
// each column is clamped into 0 … width-1 on its own, which is the edge pixel
// repeated beyond the image.
template <int Size, class Row>
RX_KERNEL_INLINE uint16_t ClampedTaps(const uint16_t* grey, int64_t width, int64_t t,
                                      const Row& row) {
  constexpr int h = Size / 2;
  uint16_t sum = 0;
  for (int b = 0; b < Size; ++b) {
    int64_t column = std::clamp<int64_t>(t + h - b, 0, width - 1);
    sum = static_cast<uint16_t>(sum + Product(row[b], grey[column]));
  }
  return sum;
}

template <bool Store>
RX_KERNEL_INLINE void Put(uint16_t* out, int64_t t, uint16_t v) {
  out[t] = Store ? v : static_cast<uint16_t>(out[t] + v);
}

// Adds one kernel row's contribution into `out` (cells 0 … width-1); with Store
// the contribution is written instead, which is how the newest window entry
// receives its first contribution without ever being cleared. `out` and `grey`
// never overlap: grey lives in the second half of a ring row, sums in the first.
template <int Size, bool Store, class Row>
RX_KERNEL_INLINE void AccumulateKernelRow(uint16_t* __restrict out,
                                          const uint16_t* __restrict grey, int64_t width,
                                          const Row& row) {
  constexpr int64_t h = Size / 2;
  const int64_t leftEnd = std::min(h, width);
  const int64_t rightBegin = std::max(width - h, leftEnd);
  for (int64_t t = 0; t < leftEnd; ++t) Put<Store>(out, t, ClampedTaps<Size>(grey, width, t, row));
  for (int64_t t = leftEnd; t < rightBegin; ++t)
    Put<Store>(out, t, InteriorTaps<Size>(grey + t, row, std::make_integer_sequence<int, Size>{}));
  for (int64_t t = rightBegin; t < width; ++t)
    Put<Store>(out, t, ClampedTaps<Size>(grey, width, t, row));
}

// Adds the cells of `from` into `out`: a kernel row equal to the newest row's
// contributes exactly what the newest entry was just given.
RX_KERNEL_INLINE void AddCells(uint16_t* __restrict out, const uint16_t* __restrict from,
                               int64_t width) {
  for (int64_t t = 0; t < width; ++t) out[t] = static_cast<uint16_t>(out[t] + from[t]);
}

// The source row's greys, stored into entry h (item 1 of the contract); returned
// for the kernel rows to read.
template <int Size>
RX_KERNEL_INLINE const uint16_t* StoreGreyRow(const uint8_t* sourceRow, uint32_t greyMode,
                                              int64_t width, const RowWindow& window,
                                              GreyRowFn greyRow) {
  uint16_t* grey = Cells(window.entry[Size / 2]) + width;
  greyRow(sourceRow, width, greyMode, grey);
  return grey;
}

// ---- The built-in engines --------------------------------------------------------

// The general engine's work with the kernel fixed at compile time; kernel rows
// equal to the newest row are added from it rather than recomputed.
template <FilterKind Kind, int Size>
struct BuiltinEngine {
  static_assert(BuiltinKernelIndex(Kind, Size) >= 0, "no built-in kernel of this size");
  static constexpr BuiltinKernel kKernel = kBuiltinKernels[BuiltinKernelIndex(Kind, Size)];

  template <int A>
  struct Row {
    constexpr int16_t operator[](int b) const { return kKernel.k[A][b]; }
  };

  static constexpr bool SameAsNewest(int a) {
    for (int b = 0; b < Size; ++b)
      if (kKernel.k[a][b] != kKernel.k[Size - 1][b]) return false;
    return true;
  }
  static constexpr bool IsZero(int a) {
    for (int b = 0; b < Size; ++b)
      if (kKernel.k[a][b] != 0) return false;
    return true;
  }

  template <int A>
  RX_KERNEL_INLINE static void AddKernelRow(uint16_t* out, const uint16_t* newest,
                                            const uint16_t* grey, int64_t width) {
    if constexpr (IsZero(A)) {
      return;
    } else if constexpr (SameAsNewest(A)) {
      AddCells(out, newest, width);
    } else {
      AccumulateKernelRow<Size, false>(out, grey, width, Row<A>{});
    }
  }

  template <int... A>
  RX_KERNEL_INLINE static void AddKernelRows(const RowWindow& window, const uint16_t* newest,
                                             const uint16_t* grey, int64_t width,
                                             std::integer_sequence<int, A...>) {
    (AddKernelRow<A>(Cells(window.entry[A]), newest, grey, width), ...);
  }

  RX_KERNEL_INLINE static void Step(const uint8_t* sourceRow, uint32_t greyMode, int64_t width,
                                    const RowWindow& window, GreyRowFn greyRow) {
    const uint16_t* grey = StoreGreyRow<Size>(sourceRow, greyMode, width, window, greyRow);
    uint16_t* newest = Cells(window.entry[Size - 1]);
    AccumulateKernelRow<Size, true>(newest, grey, width, Row<Size - 1>{});
    AddKernelRows(window, newest, grey, width, std::make_integer_sequence<int, Size - 1>{});
  }
};

template <FilterKind Kind, int Size>
void BaselineBuiltin(const EngineKernel&, const uint8_t* sourceRow, uint32_t greyMode,
                     int64_t width, const RowWindow& window) {
  BuiltinEngine<Kind, Size>::Step(sourceRow, greyMode, width, window, &GreyRow);
}

template <FilterKind Kind, int Size>
RX_TARGET_AVX2 void Avx2Builtin(const EngineKernel&, const uint8_t* sourceRow, uint32_t greyMode,
                                int64_t width, const RowWindow& window) {
  BuiltinEngine<Kind, Size>::Step(sourceRow, greyMode, width, window, &GreyRowAvx2);
}

template <FilterKind Kind, int Size>
RowEngineStep BuiltinFor(simd::Level level) {
  if (level >= simd::Level::kAvx2) return &Avx2Builtin<Kind, Size>;
  return &BaselineBuiltin<Kind, Size>;
}

RowEngineStep ChooseBuiltin(FilterKind kind, int size, simd::Level level) {
  switch (kind) {
    case FilterKind::kAverage:
      if (size == 3) return BuiltinFor<FilterKind::kAverage, 3>(level);
      if (size == 5) return BuiltinFor<FilterKind::kAverage, 5>(level);
      if (size == 7) return BuiltinFor<FilterKind::kAverage, 7>(level);
      break;
    case FilterKind::kBlur:
      if (size == 3) return BuiltinFor<FilterKind::kBlur, 3>(level);
      if (size == 5) return BuiltinFor<FilterKind::kBlur, 5>(level);
      break;
    case FilterKind::kSharpen:
      if (size == 3) return BuiltinFor<FilterKind::kSharpen, 3>(level);
      if (size == 5) return BuiltinFor<FilterKind::kSharpen, 5>(level);
      break;
    case FilterKind::kSharpenMore:
      if (size == 3) return BuiltinFor<FilterKind::kSharpenMore, 3>(level);
      if (size == 5) return BuiltinFor<FilterKind::kSharpenMore, 5>(level);
      break;
    default:
      break;
  }
  return nullptr;
}

// ---- The general engine ----------------------------------------------------------

template <int Size>
RX_KERNEL_INLINE void GeneralStep(const EngineKernel& kernel, const uint8_t* sourceRow,
                                  uint32_t greyMode, int64_t width, const RowWindow& window,
                                  GreyRowFn greyRow) {
  const uint16_t* grey = StoreGreyRow<Size>(sourceRow, greyMode, width, window, greyRow);
  uint16_t* newest = Cells(window.entry[Size - 1]);
  AccumulateKernelRow<Size, true>(newest, grey, width, RuntimeRow{kernel.kernel.k[Size - 1]});
  for (int a = 0; a < Size - 1; ++a) {
    switch (kernel.plan[a]) {
      case KernelRowPlan::kNothing:
        break;
      case KernelRowPlan::kAddNewest:
        AddCells(Cells(window.entry[a]), newest, width);
        break;
      case KernelRowPlan::kConvolve:
        AccumulateKernelRow<Size, false>(Cells(window.entry[a]), grey, width,
                                         RuntimeRow{kernel.kernel.k[a]});
        break;
    }
  }
}

template <int Size>
void BaselineGeneral(const EngineKernel& kernel, const uint8_t* sourceRow, uint32_t greyMode,
                     int64_t width, const RowWindow& window) {
  GeneralStep<Size>(kernel, sourceRow, greyMode, width, window, &GreyRow);
}

template <int Size>
RX_TARGET_AVX2 void Avx2General(const EngineKernel& kernel, const uint8_t* sourceRow,
                                uint32_t greyMode, int64_t width, const RowWindow& window) {
  GeneralStep<Size>(kernel, sourceRow, greyMode, width, window, &GreyRowAvx2);
}

template <int Size>
RowEngineStep GeneralFor(simd::Level level) {
  if (level >= simd::Level::kAvx2) return &Avx2General<Size>;
  return &BaselineGeneral<Size>;
}

RowEngineStep ChooseGeneral(int size, simd::Level level) {
  if (size == 3) return GeneralFor<3>(level);
  if (size == 5) return GeneralFor<5>(level);
  if (size == 7) return GeneralFor<7>(level);
  return nullptr;
}

EngineKernel PlanKernel(const KernelMatrix& matrix, int size) {
  EngineKernel kernel;
  kernel.kernel = matrix;
  for (int a = 0; a < size - 1; ++a) {
    bool same = true;
    bool zero = true;
    for (int b = 0; b < size; ++b) {
      same = same && matrix.k[a][b] == matrix.k[size - 1][b];
      zero = zero && matrix.k[a][b] == 0;
    }
    kernel.plan[a] = zero   ? KernelRowPlan::kNothing
                     : same ? KernelRowPlan::kAddNewest
                            : KernelRowPlan::kConvolve;
  }
  return kernel;
}

}  // namespace

RowEngine::RowEngine(FilterKind kind, int kernelSize, const KernelMatrix& kernel,
                     simd::Level level) {
  if (kind == FilterKind::kUserKernel || kind == FilterKind::kKernelFile) {
    kernel_ = PlanKernel(kernel, kernelSize);
    step_ = ChooseGeneral(kernelSize, level);
  } else {
    step_ = ChooseBuiltin(kind, kernelSize, level);
  }
}

void BuiltinKernelEngine(FilterKind kind, const uint8_t* sourceRow, uint32_t greyMode,
                         int64_t width, const RowWindow& window, int kernelSize) {
  if (kind == FilterKind::kUserKernel || kind == FilterKind::kKernelFile) return;
  const RowEngine engine(kind, kernelSize, KernelMatrix{}, simd::ActiveLevel());
  if (engine.valid()) engine(sourceRow, greyMode, width, window);
}

void GeneralKernelEngine(const uint8_t* sourceRow, uint32_t greyMode, int64_t width,
                         const RowWindow& window, int kernelSize, const KernelMatrix& kernel,
                         int16_t /*divisor*/) {
  const RowEngine engine(FilterKind::kUserKernel, kernelSize, kernel, simd::ActiveLevel());
  if (engine.valid()) engine(sourceRow, greyMode, width, window);
}

}  // namespace rx::filter
