// All eleven dither exports on arbitrary blocks and depths.
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider fdp(data, size);
  int which = fdp.ConsumeIntegralInRange<int>(0, 10);
  int bits = fdp.ConsumeIntegralInRange<int>(-1, 9);
  int flag = fdp.ConsumeIntegralInRange<int>(0, 2);
  std::vector<uint8_t> bytes = rxfuzz::DibBytes(fdp);
  HGLOBAL source = rxfuzz::BlockOf(bytes);
  {
    rxfuzz::Call call(fdp);
    HGLOBAL result = nullptr;
    switch (which) {
      case 0: result = DitherFS4(source, bits); break;
      case 1: result = DitherFS4Ex(source, bits, flag); break;
      case 2: result = DitherJJN(source, bits); break;
      case 3: result = DitherJJNEx(source, bits, flag); break;
      case 4: result = DitherStucki(source, bits); break;
      case 5: result = DitherBurkes(source, bits); break;
      case 6: result = DitherSierra(source, bits); break;
      case 7: result = DitherSA(source, bits); break;
      case 8: result = DitherSharp(source, bits); break;
      case 9: result = DitherSmooth(source, bits); break;
      default: result = DitherOrdered(source, bits - 1); break;
    }
    rxfuzz::Call::CheckSource(source, bytes);
    rxfuzz::Call::Drop(result, source);
  }
  GlobalFree(source);
  return 0;
}
