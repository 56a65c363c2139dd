// Convolution on arbitrary blocks, kernels and kernel-file bytes.
#include <unistd.h>

#include <string>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider fdp(data, size);
  auto kind = fdp.ConsumeIntegralInRange<WORD>(0, 7);
  auto kernelSize = fdp.ConsumeIntegralInRange<WORD>(2, 8);
  UINT greyMode = fdp.ConsumeIntegralInRange<UINT>(0, 2);
  bool createNew = fdp.ConsumeBool();
  std::vector<short> kernel(50);
  for (auto& k : kernel) k = fdp.ConsumeIntegralInRange<short>(-140, 140);
  kernel[size_t(kernelSize) * kernelSize % 50] = fdp.ConsumeIntegral<short>();  // the divisor
  std::vector<uint8_t> file = fdp.ConsumeBytes<uint8_t>(fdp.ConsumeIntegralInRange<size_t>(0, 120));
  static const std::string path = "/tmp/rastellox-fuzz-kernel-" + std::to_string(getpid());
  if (FILE* f = fopen(path.c_str(), "wb")) {
    fwrite(file.data(), 1, file.size(), f);
    fclose(f);
  }
  std::vector<uint8_t> bytes = rxfuzz::DibBytes(fdp);
  HGLOBAL source = rxfuzz::BlockOf(bytes);
  {
    rxfuzz::Call call(fdp);
    UINT status = 12345;
    HGLOBAL result = ColorConvolutionA(source, createNew ? 1 : 0, greyMode, kind, kernelSize, path.c_str(),
                                       kernel.data(), &status, 0, nullptr);
    rxfuzz::Require(rxfuzz::OneOf(status, {0, 1, 8, 13, 17, 18, 19}), "convolution: a code of its table");
    rxfuzz::Require(status == 0 || result == nullptr, "a failure returns null");
    rxfuzz::Require(status != 0 || result != nullptr, "a silent call without result fails with a code");
    if (createNew || !result) {
      rxfuzz::Call::CheckSource(source, bytes);
    } else {
      rxfuzz::Require(result == source, "in place returns the source");
      rxfuzz::Require((GlobalFlags(source) & GMEM_LOCKCOUNT) == 0, "the source is unlocked");
      rxfuzz::Require(GlobalSize(source) == bytes.size(), "in place keeps the block's size");
    }
    if (createNew) rxfuzz::Require(result != source, "a new block is not the source");
    rxfuzz::Call::Drop(result, source, bytes);
  }
  GlobalFree(source);
  return 0;
}
