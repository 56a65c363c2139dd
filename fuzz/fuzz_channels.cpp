// Channel split and merge on arbitrary blocks and ids.
#include "fuzz_support.h"

// Takes one of three runs: a split alone, a split whose channels are merged back, or a merge of
// blocks that need not belong together. The draws select the run, so their order fixes what a
// saved input means.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider fdp(data, size);
  rxfuzz::ChoosePaths(fdp);
  auto space = fdp.ConsumeIntegral<BYTE>();
  bool merge = fdp.ConsumeBool();
  std::vector<uint8_t> bytes = rxfuzz::DibBytes(fdp);
  const rxfuzz::Source owned(fdp, bytes);
  HGLOBAL source = owned.get();
  if (!merge) {
    HGLOBAL channels[4] = {};
    {
      rxfuzz::Call call(fdp);
      int n = SplitColorChannels(source, channels, space);
      rxfuzz::Require(n == 0 || n == 3 || n == 4, "3, 4 or 0 channels");
      rxfuzz::Require(n ? GetLastColorConvertError() == 0 : rxfuzz::OneOf(GetLastColorConvertError(), {0, 2, 4, 8}),
                      "split: a code of its table");
      rxfuzz::Call::CheckSource(owned);
      // When the split fails n is 0 and nothing is dropped; after a three-channel split the fourth
      // entry is not looked at.
      for (int i = 0; i < n; ++i) rxfuzz::Call::Drop(channels[i], source, owned.bytes(), true);
    }
  } else if (fdp.ConsumeBool()) {
    // Distinct channels, as a split makes them, merged back into a target of
    // the same geometry or into the fuzzed one.
    HGLOBAL channels[4] = {};
    const int n = SplitColorChannels(source, channels, space);
    if (n > 0) {
      std::vector<uint8_t> targetBytes = fdp.ConsumeBool() ? owned.bytes() : rxfuzz::DibBytes(fdp);
      HGLOBAL target = rxfuzz::BlockOf(targetBytes);
      // Copied before the merge, because the merge must leave its channel blocks byte for byte as
      // they were.
      std::vector<std::vector<uint8_t>> before;
      for (int i = 0; i < n; ++i) before.push_back(rxfuzz::BytesOf(channels[i]));
      {
        rxfuzz::Call call(fdp);
        // An id other than the split's lets the merge meet a colour space that may not suit these
        // channels.
        const BYTE mergeSpace = fdp.ConsumeBool() ? space : fdp.ConsumeIntegral<BYTE>();
        int ok = MergeColorChannels(channels[0], channels[1], channels[2], channels[3], target, mergeSpace);
        rxfuzz::Require(ok == 0 || ok == 1, "merge returns 0 or 1");
        rxfuzz::Require(ok ? GetLastColorConvertError() == 0
                           : rxfuzz::OneOf(GetLastColorConvertError(), {0, 2, 4, 8}),
                        "merge: a code of its table");
        for (int i = 0; i < n; ++i) rxfuzz::Call::CheckSource(channels[i], before[i]);
        rxfuzz::Require((GlobalFlags(target) & GMEM_LOCKCOUNT) == 0, "the target is unlocked");
        rxfuzz::StopFailures();
      // `targetBytes` still holds what the target was made from, so a partial write by a merge
      // that then failed shows up here.
      if (!ok) rxfuzz::Require(rxfuzz::BytesOf(target) == targetBytes, "a failed merge leaves the target");
      }
      GlobalFree(target);
    }
    // Runs over all four entries, also when the split gave fewer: GlobalFree ignores a null
    // handle.
    for (HGLOBAL c : channels) GlobalFree(c);
  } else {
    // Channels and target from the same bytes, so that sizes sometimes agree.
    std::vector<uint8_t> other = rxfuzz::DibBytes(fdp);
    std::vector<uint8_t> targetBytes = rxfuzz::DibBytes(fdp);
    HGLOBAL second = rxfuzz::BlockOf(other);
    HGLOBAL target = rxfuzz::BlockOf(targetBytes);
    {
      rxfuzz::Call call(fdp);
      // The same block serves as first and second channel, and `second` may serve as third and
      // fourth, so the merge also meets repeated handles.
      int ok = MergeColorChannels(source, source, second, fdp.ConsumeBool() ? second : nullptr, target, space);
      rxfuzz::Require(ok == 0 || ok == 1, "merge returns 0 or 1");
      rxfuzz::Require(ok ? GetLastColorConvertError() == 0 : rxfuzz::OneOf(GetLastColorConvertError(), {0, 2, 4}),
                      "merge: a code of its table");
      rxfuzz::Call::CheckSource(owned);
      rxfuzz::Call::CheckSource(second, other);
      rxfuzz::Require((GlobalFlags(target) & GMEM_LOCKCOUNT) == 0, "the target is unlocked");
      rxfuzz::StopFailures();
      if (!ok) rxfuzz::Require(rxfuzz::BytesOf(target) == targetBytes, "a failed merge leaves the target");
    }
    // `second` is freed once even if it was passed twice; `source` came from `owned` and is not
    // freed here.
    GlobalFree(second);
    GlobalFree(target);
  }
  return 0;
}
