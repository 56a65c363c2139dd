// Whole-image and buffer colour-space conversion on arbitrary blocks and ids.
#include "fuzz_support.h"

namespace {

// Bytes per pixel of a buffer in the model's layout: 4 for CMYK and for
// black-generated CMYK, 3 for the others.
size_t PixelBytes(UINT id) { return id == 4 || id == 10 ? 4 : 3; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider fdp(data, size);
  rxfuzz::ChoosePaths(fdp);
  UINT from = fdp.ConsumeIntegralInRange<UINT>(0, 11);
  UINT to = fdp.ConsumeIntegralInRange<UINT>(0, 11);
  bool buffer = fdp.ConsumeBool();
  if (buffer) {
    std::vector<uint8_t> source = fdp.ConsumeBytes<uint8_t>(fdp.ConsumeIntegralInRange<size_t>(0, 4096));
    // The target is exactly as long as the whole source pixels' results, so
    // that a write past it is caught.
    const size_t pixels = source.size() / PixelBytes(from);
    std::vector<uint8_t> target(pixels * PixelBytes(to) + (pixels == 0 ? 1 : 0));
    std::vector<uint8_t> sourceBefore = source;
    rxfuzz::Call call(fdp);
    int n = ConvertColorSpace(source.empty() ? nullptr : source.data(), target.data(),
                              static_cast<int>(source.size()), from, to, 0, nullptr);
    rxfuzz::Require(n == -1 || (n >= 0 && size_t(n) <= source.size()), "a byte count or -1");
    rxfuzz::Require(n == -1 ? rxfuzz::OneOf(GetLastColorConvertError(), {2, 4}) : GetLastColorConvertError() == 0,
                    "buffer conversion: a code of its table");
    rxfuzz::Require(source == sourceBefore, "the source buffer is unchanged");
    return 0;
  }
  std::vector<uint8_t> bytes = rxfuzz::DibBytes(fdp);
  const rxfuzz::Source owned(fdp, bytes);
  HGLOBAL source = owned.get();
  {
    rxfuzz::Call call(fdp);
    HGLOBAL result = ConvertDIBColorSpace(source, from, to, 0, nullptr);
    rxfuzz::Require(result ? GetLastColorConvertError() == 0
                           : rxfuzz::OneOf(GetLastColorConvertError(), {0, 1, 2, 3, 4}),
                    "conversion: a code of its table");
    rxfuzz::Require(result != source || from == to, "only a conversion to the same id returns the source");
    rxfuzz::Call::CheckSource(owned);
    rxfuzz::Call::Drop(result, source, owned.bytes());
  }
  return 0;
}
