// Channel split and merge on arbitrary blocks and ids.
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider fdp(data, size);
  auto space = fdp.ConsumeIntegral<BYTE>();
  bool merge = fdp.ConsumeBool();
  std::vector<uint8_t> bytes = rxfuzz::DibBytes(fdp);
  HGLOBAL source = rxfuzz::BlockOf(bytes);
  if (!merge) {
    HGLOBAL channels[4] = {};
    {
      rxfuzz::Call call(fdp);
      int n = SplitColorChannels(source, channels, space);
      rxfuzz::Require(n == 0 || n == 3 || n == 4, "3, 4 or 0 channels");
      rxfuzz::Require(n ? GetLastColorConvertError() == 0 : rxfuzz::OneOf(GetLastColorConvertError(), {0, 2, 4, 8}),
                      "split: a code of its table");
      rxfuzz::Call::CheckSource(source, bytes);
      for (int i = 0; i < n; ++i) rxfuzz::Call::Drop(channels[i], source, bytes, true);
    }
  } else {
    // Channels and target from the same bytes, so that sizes sometimes agree.
    std::vector<uint8_t> other = rxfuzz::DibBytes(fdp);
    std::vector<uint8_t> targetBytes = rxfuzz::DibBytes(fdp);
    HGLOBAL second = rxfuzz::BlockOf(other);
    HGLOBAL target = rxfuzz::BlockOf(targetBytes);
    {
      rxfuzz::Call call(fdp);
      int ok = MergeColorChannels(source, source, second, fdp.ConsumeBool() ? second : nullptr, target, space);
      rxfuzz::Require(ok == 0 || ok == 1, "merge returns 0 or 1");
      rxfuzz::Require(ok ? GetLastColorConvertError() == 0 : rxfuzz::OneOf(GetLastColorConvertError(), {0, 2, 4}),
                      "merge: a code of its table");
      rxfuzz::Call::CheckSource(source, bytes);
      rxfuzz::Call::CheckSource(second, other);
      rxfuzz::Require((GlobalFlags(target) & GMEM_LOCKCOUNT) == 0, "the target is unlocked");
      if (!ok) rxfuzz::Require(rxfuzz::BytesOf(target) == targetBytes, "a failed merge leaves the target");
    }
    GlobalFree(second);
    GlobalFree(target);
  }
  GlobalFree(source);
  return 0;
}
