// The progress dialog of a convolution: its total and one tick per five source
// steps, the owner disabled while it is open, Cancel from the dialog (the step
// that pumps the Cancel is the step that stops), and a dialog that cannot be made.
#include <gtest/gtest.h>

#include <cstring>

#include "../dialogs/window_host.h"
#include "convolution_calls.h"
#include "frame/thread_context.h"
#include "reference.h"

namespace filter_test {
namespace {

class FilterProgress : public ::testing::Test {
 protected:
  void SetUp() override {
    rxtest::RegisterProgressClass();
    rxtest::DrainQueue();
    RxClearCancelRequest();
  }
  void TearDown() override {
    rxtest::RegisterProgressClass();
    RxClearCancelRequest();
    rxtest::DrainQueue();
  }
};

// What the presenter saw of the run's bar, and a Cancel it presses once the bar
// reaches `cancelAtPos` (0: never).
struct BarProbe {
  HWND owner = nullptr;
  int cancelAtPos = 0;
  int created = 0, destroyed = 0, high = -1;
  int pos = 0, ticks = 0;  // every tick moves the bar (past its end it starts over)
  int total = -1, step = -1;
  bool ownerEnabledWhileShown = false;
  bool cancelPosted = false;

  static void Present(void* context, const RxProgressInfo* info) {
    auto* self = static_cast<BarProbe*>(context);
    if (info->event == RX_PROGRESS_CREATED) {
      ++self->created;
      const rx::ThreadContext& ctx = rx::CurrentThreadContext();
      self->total = ctx.progressTotal;
      self->step = ctx.progressStep;
    }
    if (info->event == RX_PROGRESS_DESTROYED) ++self->destroyed;
    if (info->event != RX_PROGRESS_UPDATED) return;
    self->high = info->high;
    if (info->pos != self->pos) ++self->ticks;
    self->pos = info->pos;
    if (!info->visible) return;
    if (self->owner && IsWindowEnabled(self->owner)) self->ownerEnabledWhileShown = true;
    if (self->cancelAtPos > 0 && info->pos >= self->cancelAtPos && !self->cancelPosted) {
      PostMessageW(info->dialog, WM_COMMAND, IDCANCEL, 0);
      self->cancelPosted = true;
    }
  }
};

struct Presenting {
  explicit Presenting(BarProbe& probe) { RxSetProgressPresenter(&BarProbe::Present, &probe); }
  ~Presenting() { RxSetProgressPresenter(nullptr, nullptr); }
};

// Total ((H - size + 4) / 5) × 5 with step 5; a tick at every source step
// y = -h … H + h - 1 that is a multiple of 5.
TEST_F(FilterProgress, TotalAndTicks) {
  for (WORD size : {3, 5, 7}) {
    for (int height : {1, 2, 4, 5, 6, 13, 24}) {
      SCOPED_TRACE(testing::Message() << "size " << size << ", height " << height);
      const rxtest::Image image = rxtest::RandomImage(4, height, 24, 3);
      BarProbe probe;
      Request r;
      r.size = size;
      r.uiMode = 1;
      Filtered out;
      {
        Presenting presenting(probe);
        out = RunFilter(image, r);
      }
      ASSERT_EQ(out.status, 0u);
      ASSERT_TRUE(out.returned);
      const int h = size / 2;
      const int total = std::max(0, (height - size + 4) / 5 * 5);
      int ticks = 0;
      for (int y = -h; y <= height + h - 1; ++y) ticks += y % 5 == 0;
      EXPECT_EQ(probe.created, 1);
      EXPECT_EQ(probe.destroyed, 1);
      EXPECT_EQ(probe.total, total);
      EXPECT_EQ(probe.step, 5);
      EXPECT_EQ(probe.high, total / 5 + 1);
      EXPECT_EQ(probe.ticks, ticks);
      // With progress the pixels are the same as without.
      r.uiMode = 0;
      EXPECT_EQ(RunFilter(image, r).image.rows, out.image.rows);
    }
  }
}

// Cancel pressed once the bar shows 2 (the ticks of steps 0 and 5) is pumped at
// the tick of step 10, which stops at once: in place, exactly output rows
// 0 … 9 - h were written (at steps h … 9) and every later row is as it was.
TEST_F(FilterProgress, CancelStopsAtTheStepThatPumpsIt) {
  const rxtest::Image image = rxtest::RandomImage(7, 30, 24, 8);
  for (WORD kind : {1, 3, 6}) {
    for (UINT createNew : {0u, 1u}) {
      SCOPED_TRACE(testing::Message() << "kind " << kind << (createNew ? ", new block" : ", in place"));
      Request r;
      r.kind = kind;
      r.size = 5;
      r.createNew = createNew;
      r.uiMode = 1;
      if (kind == 1) r.kernel = {0, 1, 0, 0, 0, 1, 2, 0, 0, 0, 0, 0, 9, 0, 0, 0, 0, 0, 2, 1,
                                 0, 0, 0, 1, 0, 0};
      rxtest::RecordingWindow owner;
      r.owner = owner.get();
      BarProbe probe;
      probe.owner = owner.get();
      probe.cancelAtPos = 2;
      const size_t live = RxLiveBlockCount();
      HGLOBAL source = rxtest::MakeDib(image);
      const std::vector<uint8_t> before = rxtest::BlockBytes(source);
      UINT status = 99;
      HGLOBAL result;
      {
        Presenting presenting(probe);
        result = CallW(source, r, &status);
      }
      EXPECT_EQ(result, nullptr);
      EXPECT_EQ(status, 0u);
      EXPECT_TRUE(probe.cancelPosted);
      EXPECT_EQ(probe.ticks, 2) << "no tick after the one that pumped the Cancel";
      EXPECT_FALSE(probe.ownerEnabledWhileShown);
      EXPECT_TRUE(IsWindowEnabled(owner.get()));
      EXPECT_EQ(rx::CurrentThreadContext().progressWindow, nullptr);
      EXPECT_EQ(rxtest::LockCountOf(source), 0u);
      const std::vector<uint8_t> after = rxtest::BlockBytes(source);
      if (createNew) {
        EXPECT_EQ(after, before);
      } else {
        filter_ref::Filter filter = kind == 1 ? filter_ref::FromList(AsInts(r.kernel), 5, r.kernel.back())
                                              : filter_ref::Builtin(kind, 5);
        const rxtest::Image full = filter_ref::Apply(image, filter, 0);
        const size_t stride = image.stride(), finished = 10 - 5 / 2;
        EXPECT_EQ(std::memcmp(after.data() + 40, full.rows.data(), finished * stride), 0);
        EXPECT_EQ(std::memcmp(after.data() + 40 + finished * stride,
                              before.data() + 40 + finished * stride,
                              (30 - finished) * stride), 0);
      }
      GlobalFree(source);
      EXPECT_EQ(RxLiveBlockCount(), live);
    }
  }
}

// A Cancel waiting before the call is pumped at the first tick (step 0), before
// any output row is finished; silent runs pump nothing and finish.
TEST_F(FilterProgress, CancelBeforeTheFirstTick) {
  const rxtest::Image image = rxtest::RandomImage(5, 9, 24, 9);
  HGLOBAL source = rxtest::MakeDib(image);
  const std::vector<uint8_t> before = rxtest::BlockBytes(source);
  const size_t live = RxLiveBlockCount();
  for (WORD size : {3, 5, 7}) {
    RxRequestCancel();
    UINT status = 99;
    EXPECT_EQ(ColorConvolutionW(source, 0, 0, 3, size, nullptr, nullptr, &status, 1, nullptr),
              nullptr);
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(rxtest::BlockBytes(source), before);
    EXPECT_EQ(RxLiveBlockCount(), live);
    RxRequestCancel();
    HGLOBAL quiet = ColorConvolutionW(source, 1, 0, 3, size, nullptr, nullptr, &status, 0, nullptr);
    EXPECT_NE(quiet, nullptr);
    GlobalFree(quiet);
    RxClearCancelRequest();
  }
  EXPECT_EQ(rxtest::LockCountOf(source), 0u);
  GlobalFree(source);
}

TEST_F(FilterProgress, DialogThatCannotBeCreatedYieldsNullWithStatusZero) {
  const rxtest::Image image = rxtest::RandomImage(6, 5, 24, 10);
  ASSERT_TRUE(RxUnregisterProgressClass());
  for (UINT createNew : {0u, 1u}) {
    Request r;
    r.uiMode = 1;
    r.createNew = createNew;
    const Filtered out = RunFilter(image, r);
    EXPECT_FALSE(out.returned);
    EXPECT_EQ(out.status, 0u);
    HGLOBAL expected = rxtest::MakeDib(image);
    EXPECT_EQ(out.sourceAfter, rxtest::BlockBytes(expected)) << "the source is untouched";
    GlobalFree(expected);
  }
}

}  // namespace
}  // namespace filter_test
