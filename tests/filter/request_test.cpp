// The checks of a convolution request, in their order, with the code each
// failure leaves; how the status argument is written; the 8-bit form's name
// conversion.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "convolution_calls.h"
#include "filter_cases.h"
#include "test_dib.h"

namespace filter_test {
namespace {

// Sends the convolution entry points requests that must be refused or accepted, then checks the
// status, the returned handle and the blocks and locks left behind. For a refusal, a valid DIB is
// taken apart into plain bytes, the case patches header fields by offset, and the bytes go into a
// fresh global block. The request starts from its defaults and is altered separately, so a case
// can break the image, the request or both. Two faults in one case show which check comes first.
// The later tests compare calls with each other: with and without a status pointer, and the 8-bit
// form against the wide one.
void Put32(std::vector<uint8_t>& block, size_t offset, uint32_t value) {
  std::memcpy(block.data() + offset, &value, 4);
}
void Put16(std::vector<uint8_t>& block, size_t offset, uint16_t value) {
  std::memcpy(block.data() + offset, &value, 2);
}

// The block takes its size from the vector, so a case that shortens the bytes also shortens the
// block. The handle comes back unlocked, which the lock count of 0 checked after the call depends
// on, and the caller must free it.
HGLOBAL BlockOf(const std::vector<uint8_t>& bytes) {
  HGLOBAL block = GlobalAlloc(GHND, bytes.size());
  std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
  GlobalUnlock(block);
  return block;
}

// At 24 bits a 4-pixel row is exactly 12 bytes, so three rows need 36 bytes with no padding.
// Raising either dimension by one asks for 48 (4 rows of 12, or 3 rows of 16), which is how the
// two cases about the block's size overrun it.
std::vector<uint8_t> ValidSource() {
  HGLOBAL block = rxtest::MakeDib(rxtest::RandomImage(4, 3, 24, 3));
  std::vector<uint8_t> bytes = rxtest::BlockBytes(block);
  GlobalFree(block);
  return bytes;
}

// Both functions run for each case, on a fresh copy of the source bytes and a fresh request, so a
// case that breaks one side passes a function that does nothing for the other.
struct RefusalCase {
  const char* name;
  std::function<void(std::vector<uint8_t>&)> header;  // changes to the source block
  std::function<void(Request&)> request;              // changes to a valid Average 3 request
  UINT status;
};

// Every case fails before touching pixels: null result, the code, the source
// block byte for byte as it was, no block left, no lock held.
TEST(Refusals, EachCheckLeavesItsCode) {
  // Generic, so the same object converts to both function types of the case.
  auto none = [](auto&) {};
  // The list carries its divisor after the size² coefficients, so the size is the root of the
  // length less one: 10 entries give 3, 37 give 6. Kind 1 is the one that reads the caller's list.
  auto kernelOf = [](std::vector<short> list) {
    return [list](Request& r) {
      r.kind = 1;
      r.size = static_cast<WORD>(std::lround(std::sqrt(double(list.size() - 1))));
      r.kernel = list;
    };
  };
  // Entries 0 to 8 are the coefficients, 4 being the centre, and entry 9 is the divisor, left at 0
  // unless a case sets it. Despite the name, a case may set coefficients away from the centre.
  auto centreWith = [](std::vector<std::pair<int, short>> entries) {
    std::vector<short> list(10, 0);
    for (auto [n, v] : entries) list[static_cast<size_t>(n)] = v;
    return list;
  };
  // Code 18 answers the compression field, 13 the depth, 19 a dimension whose low 16 bits are
  // zero, and 8 the rest. A width of -4 is 0xFFFFFFFC, whose low half is not zero, so it passes
  // the check for 19 and ends in 8. Positive and negative coefficients are summed apart, each sum
  // reaching at most 127 in magnitude: 100 + 28 = 128 is refused although each coefficient is
  // allowed.
  const RefusalCase cases[] = {
      {"biSize 12", [](auto& b) { Put32(b, 0, 12); }, none, 8},
      {"biSize 108", [](auto& b) { Put32(b, 0, 108); }, none, 8},
      {"block shorter than a header", [](auto& b) { b.resize(39); }, none, 8},
      {"compressed", [](auto& b) { Put32(b, 16, 1); }, none, 18},
      {"tagged with a colour space", [](auto& b) { Put32(b, 16, 12); }, none, 18},
      {"32 bits", [](auto& b) { Put16(b, 14, 32); }, none, 13},
      {"8 bits", [](auto& b) { Put16(b, 14, 8); }, none, 13},
      {"zero width", [](auto& b) { Put32(b, 4, 0); }, none, 19},
      {"width 65536: low 16 bits zero", [](auto& b) { Put32(b, 4, 65536); }, none, 19},
      {"zero height", [](auto& b) { Put32(b, 8, 0); }, none, 19},
      {"height -131072: low 16 bits zero", [](auto& b) { Put32(b, 8, uint32_t(-131072)); }, none,
       19},
      {"negative width", [](auto& b) { Put32(b, 4, uint32_t(-4)); }, none, 8},
      {"more rows than the block holds", [](auto& b) { Put32(b, 8, 4); }, none, 8},
      {"a row longer than the block holds", [](auto& b) { Put32(b, 4, 5); }, none, 8},
      {"kind 0", none, [](Request& r) { r.kind = 0; }, 8},
      {"kind 7", none, [](Request& r) { r.kind = 7; }, 8},
      {"caller kernel missing", none, [](Request& r) { r.kind = 1; }, 8},
      {"kernel file name missing", none, [](Request& r) { r.kind = 2; }, 8},
      {"size 2", none, [](Request& r) { r.size = 2; }, 8},
      {"size 8", none, [](Request& r) { r.size = 8; }, 8},
      {"size 4", none, [](Request& r) { r.size = 4; }, 8},
      {"size 6", none, [](Request& r) { r.size = 6; }, 8},
      {"caller kernel of size 6", none, kernelOf(std::vector<short>(37, 1)), 8},
      {"Blur 7", none, [](Request& r) { r.kind = 4, r.size = 7; }, 8},
      {"Sharpen 7", none, [](Request& r) { r.kind = 5, r.size = 7; }, 8},
      {"SharpenMore 7", none, [](Request& r) { r.kind = 6, r.size = 7; }, 8},
      {"kernel file of size 7", none,
       [](Request& r) { r.kind = 2, r.size = 7, r.hasFile = true, r.file.assign(1, u'x'); }, 8},
      {"coefficient 128", none, kernelOf(centreWith({{4, 128}})), 8},
      {"coefficient -128", none, kernelOf(centreWith({{4, -128}})), 8},
      {"coefficient -32768", none, kernelOf(centreWith({{4, -32768}})), 8},
      {"positives 100 + 28", none, kernelOf(centreWith({{0, 100}, {8, 28}})), 8},
      {"negatives -100 - 28", none, kernelOf(centreWith({{2, -100}, {4, 1}, {6, -28}})), 8},
      // The order: the image before the request, and within the header biSize,
      // then compression, then depth, then the dimensions.
      {"biSize before compression", [](auto& b) { Put32(b, 0, 12), Put32(b, 16, 1); }, none, 8},
      {"compression before depth", [](auto& b) { Put32(b, 16, 1), Put16(b, 14, 8); }, none, 18},
      {"depth before dimensions", [](auto& b) { Put16(b, 14, 8), Put32(b, 4, 0); }, none, 13},
      {"dimensions before the request", [](auto& b) { Put32(b, 8, 0); },
       [](Request& r) { r.kind = 0; }, 19},
      {"depth before the kernel", [](auto& b) { Put16(b, 14, 32); },
       kernelOf(centreWith({{4, 128}})), 13},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = ValidSource();
    c.header(bytes);
    Request r;
    c.request(r);
    // Counted before the source is made, so the count must be the same again once the source is
    // freed; a block kept by the refused call would raise it.
    const size_t live = RxLiveBlockCount();
    HGLOBAL source = BlockOf(bytes);
    // No expected code has this value, so a status that was never written shows up as a mismatch.
    UINT status = 12345;
    EXPECT_EQ(CallW(source, r, &status), nullptr);
    EXPECT_EQ(status, c.status);
    // Compared with the patched bytes, not the valid ones, because the patched block is what the
    // call received.
    EXPECT_EQ(rxtest::BlockBytes(source), bytes);
    EXPECT_EQ(rxtest::LockCountOf(source), 0u);
    GlobalFree(source);
    EXPECT_EQ(RxLiveBlockCount(), live);
  }
}

// The rest of both requests is valid, so the null handle alone accounts for the 8, in the wide
// form and in the 8-bit one.
TEST(Refusals, NullSourceLeavesEight) {
  UINT status = 12345;
  Request r;
  EXPECT_EQ(CallW(nullptr, r, &status), nullptr);
  EXPECT_EQ(status, 8u);
  EXPECT_EQ(ColorConvolutionA(nullptr, 1, 0, 3, 3, "", nullptr, &status, 0, nullptr), nullptr);
  EXPECT_EQ(status, 8u);
}

// The limits accept what reaches them exactly.
TEST(Acceptance, KernelsAtTheLimitsAndSizeSevenRun) {
  struct Case {
    const char* name;
    Request request;
  };
  // The extra last entry is the divisor and stays 0, which makes the filter derive it from the
  // coefficient sum. With 100 + 27 - 100 - 27 the sum is 0 as well, so that case ends with a
  // divisor of 1. For size 7, entry 24 is the centre, 48 the last coefficient and 49 the divisor.
  auto user = [](std::vector<std::pair<int, short>> entries, int size = 3) {
    Request r;
    r.kind = 1;
    r.size = static_cast<WORD>(size);
    r.kernel.assign(static_cast<size_t>(size * size) + 1, 0);
    for (auto [n, v] : entries) r.kernel[static_cast<size_t>(n)] = v;
    return r;
  };
  std::vector<Case> cases = {
      {"coefficient 127", user({{4, 127}})},
      {"coefficient -127", user({{4, -127}})},
      {"positives and negatives 127 each", user({{0, 100}, {1, 27}, {2, -100}, {3, -27}})},
      {"caller kernel of size 7", user({{24, 1}, {48, 1}}, 7)},
  };
  // The kind stays at its default, Average; kinds 4 to 6 are refused at this size.
  Request average7;
  average7.size = 7;
  cases.push_back({"Average 7", average7});
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // At 6 x 5 the image is smaller than a 7 x 7 window, so the size 7 requests also run with
    // neighbours clamped on both sides.
    const rxtest::Image image = rxtest::RandomImage(6, 5, 24, 4);
    const Filtered out = RunFilter(image, c.request);
    EXPECT_EQ(out.status, 0u);
    EXPECT_TRUE(out.returned);
  }
}

// The status is cleared at entry; a caller that passes none still gets a result.
TEST(Status, WrittenAtEntryAndOptional) {
  const rxtest::Image image = rxtest::RandomImage(5, 5, 24, 6);
  HGLOBAL source = rxtest::MakeDib(image);
  UINT status = 12345;
  // Asking for a new block leaves the source as it was, so the second call filters the same input
  // and its bytes can be compared with these.
  HGLOBAL result = ColorConvolutionW(source, 1, 0, 4, 3, nullptr, nullptr, &status, 0, nullptr);
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(status, 0u);
  HGLOBAL unwatched = ColorConvolutionW(source, 1, 0, 4, 3, nullptr, nullptr, nullptr, 0, nullptr);
  ASSERT_NE(unwatched, nullptr);
  EXPECT_EQ(rxtest::BlockBytes(unwatched), rxtest::BlockBytes(result));
  // Kind 0 is refused, so the failing path must also cope with having no status to write.
  EXPECT_EQ(ColorConvolutionW(source, 1, 0, 0, 3, nullptr, nullptr, nullptr, 0, nullptr), nullptr);
  GlobalFree(unwatched);
  GlobalFree(result);
  GlobalFree(source);
}

// The caller's list and its divisor are read, never written.
TEST(Status, CallerKernelIsLeftAsGiven) {
  // The coefficients sum to 16 and the divisor is -16. Normalising turns it into 16 and negates
  // each coefficient, so doing that in the caller's array would change the list.
  std::vector<short> list = {1, 2, 1, 2, 4, 2, 1, 2, 1, -16};
  const std::vector<short> before = list;
  HGLOBAL source = rxtest::MakeDib(rxtest::RandomImage(4, 4, 24, 8));
  UINT status = 1;
  HGLOBAL result = ColorConvolutionW(source, 0, 0, 1, 3, nullptr, list.data(), &status, 0, nullptr);
  // Without a new block the result is the source handle itself, hence the single free at the end.
  EXPECT_EQ(result, source);
  EXPECT_EQ(list, before);
  GlobalFree(source);
}

// The 8-bit form gives the W form the same arguments: every kind, a null name
// passed on as a null name, an empty one as an empty one.
TEST(EightBitForm, SameResultsAsTheWideForm) {
  const rxtest::Image image = rxtest::RandomImage(7, 6, 24, 10);
  HGLOBAL source = rxtest::MakeDib(image);
  std::vector<short> list = {0, -1, 0, -1, 6, -1, 0, -1, 0, 2};
  for (WORD kind : {1, 3, 4, 5, 6}) {
    // None of these kinds reads a kernel file, so a name that matches no file must not make the
    // call fail.
    for (const char* name : {static_cast<const char*>(nullptr), "", "no-such-file"}) {
      SCOPED_TRACE(testing::Message() << "kind " << kind << ", name "
                                      << (name ? '"' + std::string(name) + '"' : "null"));
      UINT wideStatus = 99, narrowStatus = 99;
      HGLOBAL wide = ColorConvolutionW(source, 1, 1, kind, 3, nullptr, list.data(), &wideStatus, 0,
                                       nullptr);
      // Taken while the wide result is still alive, so the 8-bit call may add one block, its own
      // result; a buffer left over from converting the name would make it two.
      const size_t live = RxLiveBlockCount();
      HGLOBAL narrow = ColorConvolutionA(source, 1, 1, kind, 3, name, list.data(), &narrowStatus,
                                         0, nullptr);
      EXPECT_EQ(RxLiveBlockCount(), live + 1) << "only the result is left";
      ASSERT_NE(wide, nullptr);
      ASSERT_NE(narrow, nullptr);
      EXPECT_EQ(narrowStatus, 0u);
      EXPECT_EQ(rxtest::BlockBytes(narrow), rxtest::BlockBytes(wide));
      GlobalFree(narrow);
      GlobalFree(wide);
    }
  }
  // Kernel files need a name.
  UINT status = 99;
  // Kind 2 takes its kernel from a file, so a null name and an empty one both end in 8.
  EXPECT_EQ(ColorConvolutionA(source, 1, 0, 2, 3, nullptr, nullptr, &status, 0, nullptr), nullptr);
  EXPECT_EQ(status, 8u);
  EXPECT_EQ(ColorConvolutionA(source, 1, 0, 2, 3, "", nullptr, &status, 0, nullptr), nullptr);
  EXPECT_EQ(status, 8u);
  EXPECT_EQ(rxtest::LockCountOf(source), 0u);
  GlobalFree(source);
}

}  // namespace
}  // namespace filter_test
