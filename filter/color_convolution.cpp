// ColorConvolutionW and ColorConvolutionA: a convolution request from its checks
// to the returned image. The filter itself is the row pipeline (convolve_rows.h).
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <optional>

#include "filter/accumulator_ring.h"
#include "filter/builtin_kernels.h"
#include "filter/convolution_image.h"
#include "filter/convolve_rows.h"
#include "filter/filter_kind.h"
#include "filter/kernel_file.h"
#include "filter/kernel_matrix.h"
#include "frame/block.h"
#include "frame/dib_geometry.h"
#include "frame/export_guard.h"
#include "frame/parameter_dialog.h"
#include "frame/progress.h"
#include "frame/status_codes.h"
#include "frame/thread_context.h"
#include "frame/ui_mode.h"
#include "platform/os.h"
#include "rastellox/panel_entries.h"
#include "rastellox/rastellox.h"

namespace rx::filter {
namespace {

constexpr int32_t kProgressStep = 5;

// The kernel of a caller's list or a kernel file, checked and with its divisor
// normalised; the status to fail with otherwise.
struct LoadedKernel {
  uint32_t status = 0;
  KernelMatrix matrix;
  int16_t divisor = 1;
};

LoadedKernel LoadKernel(FilterKind kind, int kernelSize, const int16_t* list,
                        const char16_t* kernelFile) {
  LoadedKernel loaded;
  if (kind == FilterKind::kUserKernel || kind == FilterKind::kKernelFile) {
    std::optional<KernelList> fromFile;
    if (kind == FilterKind::kKernelFile) {
      fromFile = ReadKernelFile(kernelFile, kernelSize);
      if (!fromFile) {
        loaded.status = Code(FilterStatus::kInvalidArgument);
        return loaded;
      }
      list = fromFile->data();
    }
    loaded.matrix = KernelFromList(list, kernelSize);
    const CoefficientSums sums = CheckCoefficients(loaded.matrix);
    if (!sums.withinLimits) {
      loaded.status = Code(FilterStatus::kInvalidArgument);
      return loaded;
    }
    loaded.divisor = NormaliseDivisor(list[kernelSize * kernelSize], sums, loaded.matrix);
  } else {
    loaded.divisor = FindBuiltinKernel(kind, kernelSize)->divisor;
  }
  return loaded;
}

// The progress total: ((height - kernelSize + 4) / 5) × 5, truncating.
int32_t ProgressTotal(int64_t height, int kernelSize) {
  const int64_t total = (height - kernelSize + 4) / kProgressStep * kProgressStep;
  return static_cast<int32_t>(std::clamp<int64_t>(total, INT32_MIN, INT32_MAX));
}

HGLOBAL Convolve(HGLOBAL hDib, UINT createNew, UINT greyMode, WORD filterKind, WORD kernelSize,
                 const WCHAR* kernelFile, short* kernel, UINT* status, UINT uiMode, HWND owner) {
  // The status is written at entry; a caller that passes no status still gets
  // its result, and the dialog a place to write.
  UINT unwatched = 0;
  UINT* statusOut = status != nullptr ? status : &unwatched;
  *statusOut = Code(FilterStatus::kOk);
  ThreadContext& ctx = CurrentThreadContext();
  const bool showProgress = ShowsProgress(uiMode);
  auto fail = [statusOut](uint32_t code) -> HGLOBAL {
    *statusOut = code;
    return nullptr;
  };

  if (hDib == nullptr) return fail(Code(FilterStatus::kInvalidArgument));
  BlockLock source(hDib);
  if (!source) return fail(Code(FilterStatus::kLockFailed));
  const ImageCheck check = CheckConvolutionImage(source.data(), source.size());
  if (check.status != 0) return fail(check.status);
  const ConvolutionImage& image = check.image;

  const auto kind = static_cast<FilterKind>(filterKind);
  if ((kind == FilterKind::kUserKernel && kernel == nullptr) ||
      (kind == FilterKind::kKernelFile && kernelFile == nullptr) ||
      !KindRunsAtSize(filterKind, kernelSize))
    return fail(Code(FilterStatus::kInvalidArgument));

  const LoadedKernel loaded = LoadKernel(kind, kernelSize, reinterpret_cast<const int16_t*>(kernel),
                                         reinterpret_cast<const char16_t*>(kernelFile));
  if (loaded.status != 0) return fail(loaded.status);

  OwnedBlock ring = OwnedBlock::AllocateWithRetry(AccumulatorRing::BlockBytes(kernelSize, image.width));
  if (!ring) return fail(Code(FilterStatus::kOutOfMemory));
  BlockLock ringLock(ring.get());
  if (!ringLock) return fail(Code(FilterStatus::kLockFailed));

  OwnedBlock result;
  BlockLock resultLock;
  uint8_t* outputRows = source.data() + kRowsOffset;
  if (createNew != 0) {
    result = OwnedBlock::AllocateWithRetry(kRowsOffset + image.resultPixelBytes);
    if (!result) return fail(Code(FilterStatus::kOutOfMemory));
    resultLock = BlockLock(result.get());
    if (!resultLock) return fail(Code(FilterStatus::kLockFailed));
    std::memcpy(resultLock.data(), source.data(), kRowsOffset);
    // The new block has no colour table: its rows follow the header. A copied
    // biClrUsed would announce a table it does not hold and put the rows past
    // the end of the block for whoever reads the header.
    std::memset(resultLock.data() + dib::kClrUsedAt, 0, 4);
    outputRows = resultLock.data() + kRowsOffset;
  }

  // The dialog only decides whether the filter runs: the kernel and divisor
  // loaded above are used as they stand. Declining leaves in the status
  // whatever the dialog stored there.
  if (AsksForParameters(uiMode)) {
    const DialogOutcome outcome = CallParameterDialog<ColorConvUIWFn>(
        ctx, "ColorConvUIW", hDib, createNew, greyMode, filterKind, kernelSize, kernelFile, kernel,
        statusOut);
    if (outcome == DialogOutcome::kCancelled) return nullptr;
  }

  ProgressLoop progress(ctx, showProgress, static_cast<os::Window>(owner));
  if (!progress.Open(ProgressTotal(image.height, kernelSize), kProgressStep)) return nullptr;

  const PipelineImage rows{source.data() + kRowsOffset, outputRows, image.width, image.height,
                           image.stride};
  const AccumulatorRing accumulators(ringLock.data(), kernelSize, image.width);
  // A cancel ends the run early; the dialog has closed itself, the blocks are
  // released on the way out and the status stays as it is.
  if (!RunConvolution(kind, kernelSize, loaded.matrix, loaded.divisor, greyMode, rows,
                      accumulators, progress))
    return nullptr;

  ringLock.Unlock();
  ring.Reset();
  source.Unlock();
  progress.Close();
  if (createNew == 0) return hDib;
  resultLock.Unlock();
  return result.Release();
}

}  // namespace

// What a convolution that threw reports: out of memory, in the caller's status
// argument when there is one.
auto OutOfMemoryInto(UINT* status) {
  return [status]() noexcept {
    if (status != nullptr) *status = Code(FilterStatus::kOutOfMemory);
  };
}

}  // namespace rx::filter

extern "C" RX_API HGLOBAL RX_CALL ColorConvolutionW(HGLOBAL hDib, UINT createNew, UINT greyMode,
                                                    WORD filterKind, WORD kernelSize,
                                                    const WCHAR* kernelFile, short* kernel,
                                                    UINT* status, UINT uiMode, HWND owner) {
  return rx::GuardExportWith(nullptr, rx::filter::OutOfMemoryInto(status), [&] {
    return rx::filter::Convolve(hDib, createNew, greyMode, filterKind, kernelSize, kernelFile,
                                kernel, status, uiMode, owner);
  });
}

// The 8-bit name is converted from the system's code page into a zero-filled
// block one unit longer than its byte count, so the terminator comes from the
// fill. A null name, or a block that cannot be had, becomes a null name, which
// every kind but the kernel file does without.
extern "C" RX_API HGLOBAL RX_CALL ColorConvolutionA(HGLOBAL hDib, UINT createNew, UINT greyMode,
                                                    WORD filterKind, WORD kernelSize,
                                                    const char* kernelFile, short* kernel,
                                                    UINT* status, UINT uiMode, HWND owner) {
  using namespace rx;
  return GuardExportWith(nullptr, filter::OutOfMemoryInto(status), [&] {
    OwnedBlock nameBlock;
    BlockLock nameLock;
    const char16_t* wideName = nullptr;
    if (kernelFile != nullptr) {
      const size_t count = std::strlen(kernelFile);
      if (count < static_cast<size_t>(INT_MAX) / 2) {
        nameBlock = OwnedBlock::Allocate(os::kGhnd, (count + 1) * sizeof(char16_t));
        if (nameBlock) nameLock = BlockLock(nameBlock.get());
        if (nameLock) {
          auto* units = reinterpret_cast<char16_t*>(nameLock.data());
          const int bytes = static_cast<int>(count);
          if (bytes > 0) os::MultiByteToWideChar(kernelFile, bytes, units, bytes);
          wideName = units;
        }
      }
    }
    return ColorConvolutionW(hDib, createNew, greyMode, filterKind, kernelSize,
                             reinterpret_cast<const WCHAR*>(wideName), kernel, status, uiMode,
                             owner);
  });
}
