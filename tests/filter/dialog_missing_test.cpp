// With no parameter dialog provider to be found, a convolution asked for its
// dialog records 7 in the colour status word and filters as asked; the
// convolution never clears or otherwise touches that word.
#include <gtest/gtest.h>

#include "convolution_calls.h"
#include "frame/thread_context.h"
#include "reference.h"

namespace filter_test {
namespace {

TEST(FilterDialogMissing, FiltersWithColourStatusSeven) {
  INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_PROGRESS_CLASS};
  ASSERT_TRUE(InitCommonControlsEx(&controls));
  const rxtest::Image image = rxtest::RandomImage(9, 6, 24, 60);
  const rxtest::Image expected = ExpectedNewBlock(image, filter_ref::Builtin(4, 5), 1);
  for (UINT mode : {2u, 3u}) {
    rx::CurrentThreadContext().lastColorError = 0;
    Request r;
    r.kind = 4;
    r.size = 5;
    r.greyMode = 1;
    r.uiMode = mode;
    const Filtered out = RunFilter(image, r);
    ASSERT_TRUE(out.returned) << "mode " << mode;
    EXPECT_EQ(out.status, 0u);
    EXPECT_EQ(GetLastColorConvertError(), 7u) << "mode " << mode;
    EXPECT_EQ(filter_ref::FirstDifference(expected, out.image), "");
  }
  // Neither a silent success nor a refusal clears it or writes the filter word.
  rx::CurrentThreadContext().lastFilterError = 5;
  Request quiet;
  EXPECT_TRUE(RunFilter(image, quiet).returned);
  quiet.kind = 0;
  EXPECT_EQ(RunFilter(image, quiet).status, 8u);
  EXPECT_EQ(GetLastColorConvertError(), 7u);
  EXPECT_EQ(rx::CurrentThreadContext().lastFilterError, 5u);
}

}  // namespace
}  // namespace filter_test
