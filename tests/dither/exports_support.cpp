/*
 * Describes each dither export as a table row and works out the block that the row should return.
 * Expected reads the row's family, scheme and modes to choose the reference calculation, so an
 * error in a row changes what that export is checked against. The remaining helpers look up a row,
 * read the thread's filter status, describe a mismatch and tell whether to sample large sweeps.
 */
#include "exports_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "frame/thread_context.h"
#include "tests/support/sanitizers.h"

namespace dithertest {

namespace {

// The table holds plain two-argument function pointers, so each flag value needs a wrapper that
// fixes it.
HGLOBAL FS4ExFlag0(HGLOBAL h, int bits) { return DitherFS4Ex(h, bits, 0); }
HGLOBAL FS4ExFlag1(HGLOBAL h, int bits) { return DitherFS4Ex(h, bits, 1); }
HGLOBAL FS4ExFlagMinus5(HGLOBAL h, int bits) { return DitherFS4Ex(h, bits, -5); }
HGLOBAL JJNExFlag0(HGLOBAL h, int bits) { return DitherJJNEx(h, bits, 0); }
HGLOBAL JJNExFlag1(HGLOBAL h, int bits) { return DitherJJNEx(h, bits, 1); }

}  // namespace

const std::vector<ExportVariant>& AllVariants() {
  // Built on the first call and kept until the program ends, so references to rows stay valid. The
  // flags are, in order, accumulation below 8 bits, accumulation at 8 bits, and halving. The
  // window rows name a scheme only to fill the field; Expected does not read it for them.
  static const std::vector<ExportVariant> variants = {
      {"DitherFS4", DitherFS4, Family::kDiffusion, Scheme::kFloydSteinberg, false, false, false, {1, 4, 8}},
      {"DitherFS4Ex(0)", FS4ExFlag0, Family::kDiffusion, Scheme::kFloydSteinberg, false, false, false, {1, 4, 8}},
      {"DitherFS4Ex(1)", FS4ExFlag1, Family::kDiffusion, Scheme::kFloydSteinberg, true, false, false, {1, 4, 8}},
      {"DitherFS4Ex(-5)", FS4ExFlagMinus5, Family::kDiffusion, Scheme::kFloydSteinberg, true, false, false, {1, 4, 8}},
      {"DitherJJN", DitherJJN, Family::kDiffusion, Scheme::kJarvisJudiceNinke, false, false, false, {1, 4, 8}},
      {"DitherJJNEx(0)", JJNExFlag0, Family::kDiffusion, Scheme::kJarvisJudiceNinke, false, false, false, {1, 4, 8}},
      {"DitherJJNEx(1)", JJNExFlag1, Family::kDiffusion, Scheme::kJarvisJudiceNinke, true, false, false, {1, 4, 8}},
      {"DitherStucki", DitherStucki, Family::kDiffusion, Scheme::kStucki, true, true, false, {1, 4, 8}},
      {"DitherBurkes", DitherBurkes, Family::kDiffusion, Scheme::kBurkes, true, true, false, {1, 4, 8}},
      {"DitherSierra", DitherSierra, Family::kDiffusion, Scheme::kSierra, true, true, false, {1, 4, 8}},
      {"DitherSA", DitherSA, Family::kDiffusion, Scheme::kStevensonArce, true, true, false, {1, 4, 8}},
      {"DitherSharp", DitherSharp, Family::kWindow, Scheme::kFloydSteinberg, false, false, true, {1, 4}},
      {"DitherSmooth", DitherSmooth, Family::kWindow, Scheme::kFloydSteinberg, false, false, false, {1, 4}},
  };
  return variants;
}

const ExportVariant& Variant(const std::string& name) {
  for (const ExportVariant& v : AllVariants())
    if (name == v.name) return v;
  ADD_FAILURE() << "no export variant " << name;
  // ADD_FAILURE records the failure without stopping the test, so a usable row must still be
  // returned.
  return AllVariants().front();
}

std::vector<uint8_t> Expected(const ExportVariant& v, const rxtest::Image& source, int bits) {
  if (v.family == Family::kWindow) return ExpectedWindow(source, bits, v.halved);
  // The mode depends on depth: DitherFS4Ex(1) accumulates at 4 bits but not at 8, while
  // DitherStucki does at both.
  const bool accumulate = bits == 8 ? v.accumulatesEightBit : v.accumulatesBilevel;
  return ExpectedDiffusion(source, bits, v.scheme, accumulate);
}

uint32_t FilterStatus() { return rx::CurrentThreadContext().lastFilterError; }

std::string FirstDifference(const std::vector<uint8_t>& actual,
                            const std::vector<uint8_t>& expected) {
  std::ostringstream s;
  if (actual.size() != expected.size())
    s << "block of " << actual.size() << " bytes, expected " << expected.size() << "; ";
  // Only the common length is compared, so when one block merely continues the other, the size
  // note is the whole report.
  const size_t n = actual.size() < expected.size() ? actual.size() : expected.size();
  for (size_t i = 0; i < n; ++i)
    if (actual[i] != expected[i]) {
      s << "byte " << i << " is " << int(actual[i]) << ", expected " << int(expected[i]);
      break;
    }
  return s.str();
}

bool Sanitized() {
  // RX_FULL_SWEEP counts as set whatever its value, even "0", and then makes this false under a
  // sanitizer too.
  return (rxtest::kUnderAddressSanitizer || rxtest::kUnderThreadSanitizer) &&
         std::getenv("RX_FULL_SWEEP") == nullptr;
}

}  // namespace dithertest
