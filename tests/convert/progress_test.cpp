// The progress dialog of the image and buffer conversions: its total and step,
// the ticks, Cancel pressed mid-loop (posted to the dialog, delivered by the
// pump of the next tick), and a dialog that cannot be created.
#include <gtest/gtest.h>

#include <vector>

#include "blocks.h"
#include "frame/thread_context.h"
#include "rastellox/platform.h"
#include "reference.h"
#include "test_dib.h"

namespace convtest {
namespace {

// Watches the progress bars of this thread; posts Cancel to the dialog once its
// bar reaches `cancelAt` (0: never).
class ProgressWatch {
 public:
  explicit ProgressWatch(HWND owner = nullptr, int cancelAt = 0)
      : owner_(owner), cancelAt_(cancelAt) {
    RxSetProgressPresenter(&Present, this);
  }
  ~ProgressWatch() { RxSetProgressPresenter(nullptr, nullptr); }
  ProgressWatch(const ProgressWatch&) = delete;
  ProgressWatch& operator=(const ProgressWatch&) = delete;

  int high = -1;
  int ticks = 0;
  bool ownerDisabledMeanwhile = false;

 private:
  static void Present(void* context, const RxProgressInfo* info) {
    auto* self = static_cast<ProgressWatch*>(context);
    if (info->event != RX_PROGRESS_UPDATED) return;
    if (self->owner_ && !IsWindowEnabled(self->owner_)) self->ownerDisabledMeanwhile = true;
    if (info->high != self->high) {
      self->high = info->high;
      self->pos_ = info->pos;
      return;
    }
    if (info->pos == self->pos_) return;
    self->pos_ = info->pos;
    ++self->ticks;
    if (self->cancelAt_ != 0 && info->pos == self->cancelAt_)
      PostMessageW(info->dialog, WM_COMMAND, IDCANCEL, 0);
  }
  HWND owner_;
  int cancelAt_;
  int pos_ = 0;
};

class ConvertProgress : public ::testing::Test {
 protected:
  void SetUp() override {
    INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_PROGRESS_CLASS};
    ASSERT_TRUE(InitCommonControlsEx(&controls));
  }
};

// A 33 × 10 image: 1000 bytes, total 1001 and step 1500, one tick at byte 0.
TEST_F(ConvertProgress, ImageTotalAndStep) {
  Block src = MakeBlock(rxtest::RandomImage(33, 10, 24, 1));
  ProgressWatch watch;
  Block out(ConvertDIBColorSpace(src.get(), kRGB, kYUV, 1, nullptr));
  ASSERT_TRUE(out);
  const rx::ThreadContext& ctx = rx::CurrentThreadContext();
  EXPECT_EQ(ctx.progressTotal, 1001);
  EXPECT_EQ(ctx.progressStep, 1500);
  EXPECT_EQ(ctx.progressWindow, nullptr);
  EXPECT_EQ(watch.high, 1);
  EXPECT_EQ(watch.ticks, 1);
  // Progress changes nothing in the result.
  Block silent(ConvertDIBColorSpace(src.get(), kRGB, kYUV, 0, nullptr));
  EXPECT_EQ(rxtest::BlockBytes(out.get()), rxtest::BlockBytes(silent.get()));
}

// A CMYK source loops over its 32-bit rows: 4 × 50 × 10 = 2000 bytes.
TEST_F(ConvertProgress, CmykSourceCountsItsOwnBytes) {
  Block src = MakeBlock(RandomTaggedImage(50, 10, kCMYK, 2));
  ProgressWatch watch;
  Block out(ConvertDIBColorSpace(src.get(), kCMYK, kHSV, 1, nullptr));
  ASSERT_TRUE(out);
  EXPECT_EQ(rx::CurrentThreadContext().progressTotal, 2001);
  EXPECT_EQ(watch.ticks, 2);
}

// 3000 bytes: total 3001, ticks at bytes 0 and 1500.
TEST_F(ConvertProgress, BufferTotalAndTicks) {
  std::vector<uint8_t> source(3000, 40), target(3000, 0);
  ProgressWatch watch;
  EXPECT_EQ(ConvertColorSpace(source.data(), target.data(), 3000, kRGB, kHSI, 1, nullptr), 3000);
  EXPECT_EQ(rx::CurrentThreadContext().progressTotal, 3001);
  EXPECT_EQ(rx::CurrentThreadContext().progressStep, 1500);
  EXPECT_EQ(watch.high, 3);
  EXPECT_EQ(watch.ticks, 2);
}

// Cancel posted after the tick at byte 1500 is delivered by the tick at byte
// 3000; that byte's iteration still runs and the loop ends at 3001.
TEST_F(ConvertProgress, CancelledImageIsDiscarded) {
  const rxtest::Image image = rxtest::RandomImage(100, 100, 24, 3);  // 30000 bytes
  for (uint32_t to : {kYUV, kCMYK}) {
    SCOPED_TRACE(NameOf(to));
    Block src = MakeBlock(image);
    HWND owner = RxCreateWindow(nullptr);
    const size_t live = RxLiveBlockCount();
    {
      ProgressWatch watch(owner, 2);
      EXPECT_EQ(ConvertDIBColorSpace(src.get(), kRGB, to, 1, owner), nullptr);
      EXPECT_EQ(GetLastColorConvertError(), 0u);
      EXPECT_EQ(watch.ticks, 2);
      EXPECT_TRUE(watch.ownerDisabledMeanwhile);
    }
    EXPECT_EQ(RxLiveBlockCount(), live);
    EXPECT_EQ(rxtest::LockCountOf(src.get()), 0u);
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_EQ(rx::CurrentThreadContext().progressWindow, nullptr);
    DestroyWindow(owner);
    // The next call clears the cancel and converts.
    Block again(ConvertDIBColorSpace(src.get(), kRGB, to, 1, nullptr));
    EXPECT_TRUE(again);
  }
}

TEST_F(ConvertProgress, CancelledBufferReturnsTheBytesReached) {
  std::vector<uint8_t> source(30000);
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i * 7);
  std::vector<uint8_t> target(30000, 0xEE);
  {
    ProgressWatch watch(nullptr, 2);
    EXPECT_EQ(ConvertColorSpace(source.data(), target.data(), 30000, kRGB, kCMY, 1, nullptr), 3001);
    EXPECT_EQ(GetLastColorConvertError(), 0u);
  }
  // Pixels starting before byte 3001 are converted (the last at 3000), none after.
  for (size_t i = 0; i < target.size(); ++i) {
    const uint8_t expected = i < 3003 ? static_cast<uint8_t>(255 - source[i]) : 0xEE;
    ASSERT_EQ(target[i], expected) << "byte " << i;
  }
}

TEST_F(ConvertProgress, DialogThatCannotBeCreated) {
  ASSERT_TRUE(RxUnregisterProgressClass());
  Block src = MakeBlock(rxtest::RandomImage(8, 8, 24, 4));
  Block cmyk = MakeBlock(RandomTaggedImage(8, 8, kCMYK, 4));
  const size_t live = RxLiveBlockCount();
  struct Case {
    HGLOBAL image;
    uint32_t from, to;
  };
  for (const Case& c :
       {Case{src.get(), kRGB, kLAB}, Case{src.get(), kRGB, kUCR}, Case{cmyk.get(), kCMYK, kRGB}}) {
    SCOPED_TRACE(std::string(NameOf(c.from)) + " to " + NameOf(c.to));
    EXPECT_EQ(ConvertDIBColorSpace(c.image, c.from, c.to, 1, nullptr), nullptr);
    EXPECT_EQ(GetLastColorConvertError(), 6u);
    EXPECT_EQ(RxLiveBlockCount(), live);
    EXPECT_EQ(rxtest::LockCountOf(c.image), 0u);
  }
  std::vector<uint8_t> source(30, 1), target(30, 0xEE);
  EXPECT_EQ(ConvertColorSpace(source.data(), target.data(), 30, kRGB, kCMY, 1, nullptr), -1);
  EXPECT_EQ(GetLastColorConvertError(), 6u);
  EXPECT_EQ(target, std::vector<uint8_t>(30, 0xEE));
  // Without progress nothing needs the dialog.
  EXPECT_EQ(ConvertColorSpace(source.data(), target.data(), 30, kRGB, kCMY, 0, nullptr), 30);
}

}  // namespace
}  // namespace convtest
