// The colour adjustments on arbitrary blocks and parameters.
#include "frame/thread_context.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The input is spent in the order of the draws below, so moving, adding or removing one gives
  // saved inputs a different meaning.
  FuzzedDataProvider fdp(data, size);
  rxfuzz::ChoosePaths(fdp);
  int which = fdp.ConsumeIntegralInRange<int>(0, 5);
  int a = fdp.ConsumeIntegralInRange<int>(-300, 300);
  int b = fdp.ConsumeIntegralInRange<int>(-300, 300);
  int c = fdp.ConsumeIntegralInRange<int>(-300, 300);
  UINT d = fdp.ConsumeIntegralInRange<UINT>(0, 600);
  UINT e = fdp.ConsumeIntegralInRange<UINT>(0, 600);
  // Braces evaluate their elements left to right, so the three draws fill the same fields
  // everywhere; as function arguments their order would be unspecified.
  RastelloColor color{fdp.ConsumeIntegral<BYTE>(), fdp.ConsumeIntegral<BYTE>(), fdp.ConsumeIntegral<BYTE>()};
  RastelloTolerance tolerance{fdp.ConsumeIntegral<BYTE>(), fdp.ConsumeIntegral<BYTE>(),
                              fdp.ConsumeIntegral<BYTE>()};
  std::vector<uint8_t> bytes = rxfuzz::DibBytes(fdp);
  const rxfuzz::Source owned(fdp, bytes);
  HGLOBAL source = owned.get();
  rx::ThreadContext& ctx = rx::CurrentThreadContext();
  {
    rxfuzz::Call call(fdp);
    HGLOBAL result = nullptr;
    // Each call passes 0 as its mode, so neither dialog is asked for, and their codes, 6 and 7,
    // are not accepted below.
    switch (which) {
      case 0: result = ColorBrightnessContrast(source, static_cast<short>(a), static_cast<short>(b), 0); break;
      case 1: result = ColorHueSaturation(source, a, b, c, d, e, 0, nullptr); break;
      // The shared draws are rescaled to suit the parameters: -300 / 3 gives -100, and d = 600
      // gives 600 % 201 - 100 = 98, so all four levels stay within -100 to 100.
      case 2: result = ColorCMYKLevels(source, a / 3, b / 3, c / 3, int(d % 201) - 100, 0, nullptr); break;
      case 3: result = GammaCorrection(source, d, e, UINT(a + 300), 0, nullptr); break;
      case 4: result = Desaturate(source, 0, nullptr); break;
      default: result = ReplaceColor(source, color, tolerance, a, b, c, 0, nullptr); break;
    }
    if (which == 0) {
      // Brightness and contrast report through the filter status word.
      rxfuzz::Require(result ? ctx.lastFilterError == 0
                             : rxfuzz::OneOf(ctx.lastFilterError, {1, 8, 13, 17, 18, 19}),
                      "brightness/contrast: a code of its table");
    } else {
      // A null result may come with status 0, but a result with a nonzero status fails the check.
      rxfuzz::Require(result ? ctx.lastColorError == 0 : rxfuzz::OneOf(ctx.lastColorError, {0, 1, 4}),
                      "adjustment: a code of its table");
    }
    rxfuzz::Call::CheckSource(owned);
    rxfuzz::Call::Drop(result, source, owned.bytes(), which == 0);
  }
  return 0;
}
