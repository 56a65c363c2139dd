// All eleven dither exports on arbitrary blocks and depths.
#include "frame/thread_context.h"
#include "fuzz_support.h"

// Draws an export, its arguments and a source block from the input, makes one call under possible
// injected failures, then checks the thread's status words, the source and the result. The source
// is built before the call scope, so it counts in the live-block baseline and outlives the leak
// check.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider fdp(data, size);
  rxfuzz::ChoosePaths(fdp);
  int which = fdp.ConsumeIntegralInRange<int>(0, 10);
  int bits = fdp.ConsumeIntegralInRange<int>(-1, 9);
  int flag = fdp.ConsumeIntegralInRange<int>(0, 2);
  std::vector<uint8_t> bytes = rxfuzz::DibBytes(fdp);
  const rxfuzz::Source owned(fdp, bytes);
  HGLOBAL source = owned.get();
  rx::ThreadContext& ctx = rx::CurrentThreadContext();
  // DitherOrdered leaves both status words as they were: give them values of
  // their own to find again.
  ctx.lastFilterError = 0x5EED;
  ctx.lastColorError = 0xC0DE;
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
      // The default case is which == 10, and its depth argument runs from -2 to 8.
      default: result = DitherOrdered(source, bits - 1); break;
    }
    if (which == 10) {
      rxfuzz::Require(ctx.lastFilterError == 0x5EED && ctx.lastColorError == 0xC0DE,
                      "ordered dithering leaves the status words");
    } else {
      // A result demands that the earlier 0x5EED has been replaced by 0; a null result demands a
      // listed failure code.
      rxfuzz::Require(result ? ctx.lastFilterError == 0 : rxfuzz::OneOf(ctx.lastFilterError, {1, 8, 17, 20}),
                      "dither: a code of its table");
      rxfuzz::Require(ctx.lastColorError == 0xC0DE, "dithering leaves the colour status word");
    }
    rxfuzz::Call::CheckSource(owned);
    // The result is freed inside the scope, before the destructor of call compares block counts.
    // Passing true holds its header to its size even when the source's header was wrong.
    rxfuzz::Call::Drop(result, source, owned.bytes(), true);
  }
  return 0;
}
