// Whole-image and buffer colour-space conversion on arbitrary blocks and ids.
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider fdp(data, size);
  UINT from = fdp.ConsumeIntegralInRange<UINT>(0, 11);
  UINT to = fdp.ConsumeIntegralInRange<UINT>(0, 11);
  bool buffer = fdp.ConsumeBool();
  if (buffer) {
    std::vector<uint8_t> source = fdp.ConsumeBytes<uint8_t>(fdp.ConsumeIntegralInRange<size_t>(0, 4096));
    // The target holds what the widest result of `count` source bytes needs.
    std::vector<uint8_t> target(source.size() * 4 / 3 + 4);
    rxfuzz::Call call(fdp);
    int n = ConvertColorSpace(source.empty() ? nullptr : source.data(), target.data(),
                              static_cast<int>(source.size()), from, to, 0, nullptr);
    rxfuzz::Require(n == -1 || (n >= 0 && size_t(n) <= source.size()), "a byte count or -1");
    return 0;
  }
  std::vector<uint8_t> bytes = rxfuzz::DibBytes(fdp);
  HGLOBAL source = rxfuzz::BlockOf(bytes);
  {
    rxfuzz::Call call(fdp);
    HGLOBAL result = ConvertDIBColorSpace(source, from, to, 0, nullptr);
    rxfuzz::Call::CheckSource(source, bytes);
    rxfuzz::Call::Drop(result, source);
  }
  GlobalFree(source);
  return 0;
}
