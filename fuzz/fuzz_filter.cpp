// Convolution on arbitrary blocks, kernels and kernel-file bytes.
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "fuzz_support.h"

// Builds a kernel, a kernel file and a source block from the input, then runs one convolution that
// either makes a new block or works in place. The checks tie the status to the result and depend
// on which of the two modes ran.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider fdp(data, size);
  rxfuzz::ChoosePaths(fdp);
  auto kind = fdp.ConsumeIntegralInRange<WORD>(0, 7);
  auto kernelSize = fdp.ConsumeIntegralInRange<WORD>(2, 8);
  UINT greyMode = fdp.ConsumeIntegralInRange<UINT>(0, 2);
  bool createNew = fdp.ConsumeBool();
  std::vector<short> kernel(50);
  for (auto& k : kernel) k = fdp.ConsumeIntegralInRange<short>(-140, 140);
  // The modulo keeps the divisor's index inside the 50 entries: size 7 gives 49, the last one, and
  // size 8 gives 64 % 50 = 14.
  const size_t coefficients = size_t(kernelSize) * kernelSize % 50;
  if (fdp.ConsumeBool()) {
    // Within the coefficient limits (each magnitude, and the positive and the
    // negative sums, at most 127), so that the general engine runs, 7 x 7 too.
    int positive = 0, negative = 0;
    for (size_t i = 0; i < coefficients; ++i) (kernel[i] > 0 ? positive : negative) += std::abs(kernel[i]);
    for (size_t i = 0; i < coefficients; ++i) {
      const int sum = kernel[i] > 0 ? positive : negative;
      // Both sums were taken before any scaling, and division truncates toward zero, so neither
      // side can exceed 127 afterwards: two coefficients of 140 sum to 280 and become 63 each.
      if (sum > 127) kernel[i] = static_cast<short>(kernel[i] * 127 / sum);
    }
  }
  kernel[coefficients] = fdp.ConsumeIntegral<short>();  // the divisor
  std::vector<uint8_t> file = fdp.ConsumeBytes<uint8_t>(fdp.ConsumeIntegralInRange<size_t>(0, 120));
  // The process id keeps fuzzers running side by side from overwriting each other's file.
  static const std::string path = "/tmp/rastellox-fuzz-kernel-" + std::to_string(getpid());
  if (FILE* f = fopen(path.c_str(), "wb")) {
    fwrite(file.data(), 1, file.size(), f);
    fclose(f);
  }
  std::vector<uint8_t> bytes = rxfuzz::DibBytes(fdp);
  const rxfuzz::Source owned(fdp, bytes);
  HGLOBAL source = owned.get();
  {
    rxfuzz::Call call(fdp);
    // 12345 is outside the accepted codes, so a call that never writes the status is caught.
    UINT status = 12345;
    HGLOBAL result = ColorConvolutionA(source, createNew ? 1 : 0, greyMode, kind, kernelSize, path.c_str(),
                                       kernel.data(), &status, 0, nullptr);
    rxfuzz::Require(rxfuzz::OneOf(status, {0, 1, 8, 13, 17, 18, 19}), "convolution: a code of its table");
    rxfuzz::Require(status == 0 || result == nullptr, "a failure returns null");
    rxfuzz::Require(status != 0 || result != nullptr, "a silent call without result fails with a code");
    // A failed in-place call must leave the source unchanged too; after a successful one its bytes
    // may differ, so only lock count and size are compared.
    if (createNew || !result) {
      rxfuzz::Call::CheckSource(owned);
    } else {
      rxfuzz::Require(result == source, "in place returns the source");
      rxfuzz::StopFailures();
      rxfuzz::Require((GlobalFlags(source) & GMEM_LOCKCOUNT) == owned.LocksHeld(),
                      "the source's lock count is restored");
      rxfuzz::Require(GlobalSize(source) == bytes.size(), "in place keeps the block's size");
    }
    if (createNew) rxfuzz::Require(result != source, "a new block is not the source");
    rxfuzz::Call::Drop(result, source, owned.bytes());
  }
  return 0;
}
