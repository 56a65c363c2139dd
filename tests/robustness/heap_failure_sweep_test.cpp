// The C++ heap failure sweep: every export that takes an image, called through
// librastellox.so with its progress dialog and its parameter dialog on (the
// window model and the scripted provider), while the nth operator new of the
// call fails, once and from then on, for every n the call reaches. Nothing may
// leave an export: a run either fails with a code the export documents for a
// failed allocation (or for a progress dialog that could not be made), or gives
// exactly the undisturbed result (a failed table, lookup or message the call
// does without). After every run no block of the call is alive, no lock is
// held, the owner window is enabled, every progress bar made was destroyed, the
// dialog is gone and the provider unloaded.
//
// malloc itself is not interposed: the library calls it only in the block
// layer, whose own injector (RxFailAllocation) the block sweeps use, and failing
// the C library's or the loader's internal calls would test those, not this
// library.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "export_calls.h"
#include "frame/thread_context.h"
#include "heap_faults.h"
#include "provider_host.h"
#include "rastellox/platform.h"
#include "window_host.h"

namespace robust {
namespace {

// What a run produced, in storage made before the run, so that recording it
// allocates nothing while the injector is armed.
struct Outcome {
  HGLOBAL result = nullptr;
  int value = 0;
  HGLOBAL channels[4] = {};
  UINT argumentStatus = 0;
};

enum class Word { kColor, kFilter, kArgument, kNone };

struct HeapCall {
  std::string name;
  Word word;
  std::vector<uint32_t> failureCodes;  // what a failed run may report
  HGLOBAL input;                       // the block compared after the run
  bool writesInput = false;            // in-place filter, merge target
  std::function<void(Outcome&)> run;   // calls the export, nothing else
};

// Counts progress bars made and destroyed, without allocating (it runs inside
// the measured calls).
struct BarCounter {
  std::atomic<int> created{0};
  std::atomic<int> destroyed{0};
  std::atomic<HWND> lastDialog{nullptr};
  static void Present(void* context, const RxProgressInfo* info) {
    auto* self = static_cast<BarCounter*>(context);
    if (info->event == RX_PROGRESS_CREATED) {
      ++self->created;
      self->lastDialog = info->dialog;
    }
    if (info->event == RX_PROGRESS_DESTROYED) ++self->destroyed;
  }
};

uint32_t StatusOf(const HeapCall& call, const Outcome& o) {
  switch (call.word) {
    case Word::kColor:
      return rx::CurrentThreadContext().lastColorError;
    case Word::kFilter:
      return rx::CurrentThreadContext().lastFilterError;
    case Word::kArgument:
      return o.argumentStatus;
    case Word::kNone:
      return 0;
  }
  return 0;
}

bool Succeeded(const Outcome& o) { return o.result != nullptr || o.value > 0; }

// The bytes of what a run produced, and the produced blocks freed.
std::vector<std::vector<uint8_t>> Collect(Outcome& o, const HeapCall& call,
                                          const std::vector<uint8_t>* buffer) {
  std::vector<std::vector<uint8_t>> out;
  if (o.result != nullptr) {
    out.push_back(BytesOf(o.result));
    if (o.result != call.input) GlobalFree(o.result);
  }
  for (HGLOBAL& c : o.channels) {
    if (c == nullptr) continue;
    out.push_back(BytesOf(c));
    GlobalFree(c);
    c = nullptr;
  }
  if (call.writesInput) out.push_back(BytesOf(call.input));
  if (buffer != nullptr) out.push_back(*buffer);
  o.result = nullptr;
  return out;
}

void Restore(HGLOBAL block, const std::vector<uint8_t>& bytes) {
  auto* p = static_cast<uint8_t*>(GlobalLock(block));
  ASSERT_NE(p, nullptr);
  std::memcpy(p, bytes.data(), bytes.size());
  GlobalUnlock(block);
}

// The progress dialog's owner: a window whose procedure allocates nothing (it
// hears WM_ENABLE inside the measured calls).
LRESULT OwnerProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(window, message, wParam, lParam);
}

class HeapFailureSweep : public ::testing::Test {
 protected:
  void SetUp() override {
    rxtest::RegisterProgressClass();
    rxtest::DrainQueue();
    rxtest::ResetProviderScript(1);  // every dialog confirms the caller's values
    RxSetProgressPresenter(&BarCounter::Present, &bars_);
    owner_ = RxCreateWindow(OwnerProcedure);
    ASSERT_NE(owner_, nullptr);
  }
  void TearDown() override {
    RxSetProgressPresenter(nullptr, nullptr);
    DestroyWindow(owner_);
  }

  // Runs every site of `call`; returns the number of runs.
  int Sweep(HeapCall& call, std::vector<uint8_t>* buffer = nullptr);

  BarCounter bars_;
  HWND owner_ = nullptr;
};

int HeapFailureSweep::Sweep(HeapCall& call, std::vector<uint8_t>* buffer) {
  SCOPED_TRACE(call.name);
  const std::vector<uint8_t> inputBytes = BytesOf(call.input);
  const std::vector<uint8_t> bufferBytes = buffer ? *buffer : std::vector<uint8_t>{};
  const auto reset = [&] {
    if (call.writesInput) Restore(call.input, inputBytes);
    if (buffer) *buffer = bufferBytes;
    rxtest::DrainQueue();
  };

  // The undisturbed result, and how many heap allocations the call makes.
  Outcome good;
  rxtest::heap::Arm(0, false);
  call.run(good);
  const unsigned sites = rxtest::heap::Calls();
  EXPECT_TRUE(Succeeded(good)) << "refused with " << StatusOf(call, good);
  const auto expected = Collect(good, call, buffer);
  reset();

  const size_t live = RxLiveBlockCount();
  int runs = 0;
  for (unsigned n = 1; n <= sites; ++n) {
    for (bool persistent : {false, true}) {
      SCOPED_TRACE("heap allocation " + std::to_string(n) + (persistent ? " on" : " once"));
      ++runs;
      bars_.created = 0;
      bars_.destroyed = 0;
      bars_.lastDialog = nullptr;
      Outcome o;
      rx::ThreadContext& ctx = rx::CurrentThreadContext();
      ctx.lastColorError = kColorSentinel;  // a failure that reports nothing shows
      ctx.lastFilterError = kFilterSentinel;
      o.argumentStatus = 0x5A5A5A5Au;
      rxtest::heap::Arm(n, persistent);
      call.run(o);
      rxtest::heap::Disarm();
      const uint32_t status = StatusOf(call, o);
      if (Succeeded(o)) {
        EXPECT_TRUE(Collect(o, call, buffer) == expected)
            << "a result other than the undisturbed one";
      } else {
        bool documented = false;
        for (uint32_t code : call.failureCodes) documented |= code == status;
        EXPECT_TRUE(documented) << "failed with status " << status;
        Collect(o, call, nullptr);
      }
      EXPECT_EQ(RxLiveBlockCount(), live) << "a block was left alive";
      EXPECT_EQ(GlobalFlags(call.input) & GMEM_LOCKCOUNT, 0u) << "the input was left locked";
      EXPECT_TRUE(IsWindowEnabled(owner_)) << "the owner was left disabled";
      EXPECT_EQ(bars_.created.load(), bars_.destroyed.load()) << "a progress bar outlived the call";
      if (HWND dialog = bars_.lastDialog.load()) {
        EXPECT_FALSE(IsWindow(dialog)) << "the progress dialog outlived the call";
      }
      EXPECT_EQ(rxtest::ProvidersLoaded(), 0) << "the provider was left loaded";
      if (!call.writesInput) {
        EXPECT_TRUE(BytesOf(call.input) == inputBytes) << "the caller's block was changed";
      }
      reset();
    }
  }
  std::printf("[ heap     ] %s: %u sites, %d runs\n", call.name.c_str(), sites, runs);
  return runs;
}

struct Images {
  HGLOBAL rgb = BlockOf(BaseImageBytes(Base::kRgb24, 3, 7, 5));
  HGLOBAL cmyk = BlockOf(BaseImageBytes(Base::kCmyk32, 4, 7, 5));
  HGLOBAL grey = BlockOf(BaseImageBytes(Base::kGrey8, 5, 7, 5));
  HGLOBAL target = BlockOf(BaseImageBytes(Base::kRgb24, 6, 7, 5));
  HGLOBAL channels[3] = {BlockOf(BaseImageBytes(Base::kGrey8, 7, 7, 5)),
                         BlockOf(BaseImageBytes(Base::kGrey8, 8, 7, 5)),
                         BlockOf(BaseImageBytes(Base::kGrey8, 9, 7, 5))};
  ~Images() {
    for (HGLOBAL h : {rgb, cmyk, grey, target, channels[0], channels[1], channels[2]})
      GlobalFree(h);
  }
};

TEST_F(HeapFailureSweep, ConversionsWithProgress) {
  Images images;
  const HWND owner = owner_;
  int runs = 0;
  // A copy that cannot be made (1), a 32-bit result (3), the progress dialog
  // (6); a CMYK source's result leaves no code for its own allocation.
  for (UINT to = 2; to <= 9; ++to) {
    const std::vector<uint32_t> codes =
        to == 4 ? std::vector<uint32_t>{1, 3, 6} : std::vector<uint32_t>{1, 6};
    HeapCall call{"ConvertDIBColorSpace 1 to " + std::to_string(to),
                  Word::kColor,
                  codes,
                  images.rgb,
                  false,
                  [&images, owner, to](Outcome& o) {
                    o.result = ConvertDIBColorSpace(images.rgb, 1, to, 1, owner);
                  }};
    runs += Sweep(call);
  }
  HeapCall fromCmyk{"ConvertDIBColorSpace CMYK to RGB",
                    Word::kColor,
                    {0, 1, 6},
                    images.cmyk,
                    false,
                    [&images, owner](Outcome& o) {
                      o.result = ConvertDIBColorSpace(images.cmyk, 4, 1, 1, owner);
                    }};
  runs += Sweep(fromCmyk);

  std::vector<uint8_t> pixels(3 * 35), out(4 * 35);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 37);
  HeapCall buffer{"ConvertColorSpace RGB to LAB",
                  Word::kColor,
                  {6},
                  images.rgb,
                  false,
                  [&pixels, &out, owner](Outcome& o) {
                    o.value = ConvertColorSpace(pixels.data(), out.data(), 35, 1, 9, 1, owner) >= 0;
                  }};
  runs += Sweep(buffer, &out);
  RecordProperty("runs", runs);
}

TEST_F(HeapFailureSweep, ChannelsSplitAndMerged) {
  Images images;
  int runs = 0;
  for (BYTE id : {BYTE{1}, BYTE{7}}) {
    HeapCall split{
        "SplitColorChannels " + std::to_string(id),
        Word::kColor,
        {8},
        images.rgb,
        false,
        [&images, id](Outcome& o) { o.value = SplitColorChannels(images.rgb, o.channels, id); }};
    runs += Sweep(split);
    HeapCall merge{"MergeColorChannels " + std::to_string(id),
                   Word::kColor,
                   {8},
                   images.target,
                   true,
                   [&images, id](Outcome& o) {
                     o.value = MergeColorChannels(images.channels[0], images.channels[1],
                                                  images.channels[2], nullptr, images.target, id);
                   }};
    runs += Sweep(merge);
  }
  RecordProperty("runs", runs);
}

TEST_F(HeapFailureSweep, AdjustmentsWithDialogsAndProgress) {
  Images images;
  const HWND owner = owner_;
  const HGLOBAL rgb = images.rgb;
  const RastelloColor colour{120, 60, 200};
  const RastelloTolerance tolerance{60, 60, 60};
  // A failed progress dialog makes these return null with status 0.
  HeapCall calls[] = {
      {"ColorHueSaturation",
       Word::kColor,
       {0, 1},
       rgb,
       false,
       [=](Outcome& o) { o.result = ColorHueSaturation(rgb, 30, 10, -5, 0, 0, 3, owner); }},
      {"ColorCMYKLevels",
       Word::kColor,
       {0, 1},
       rgb,
       false,
       [=](Outcome& o) { o.result = ColorCMYKLevels(rgb, 10, -20, 30, -40, 3, owner); }},
      {"GammaCorrection",
       Word::kColor,
       {0, 1},
       rgb,
       false,
       [=](Outcome& o) { o.result = GammaCorrection(rgb, 50, 100, 200, 3, owner); }},
      {"Desaturate",
       Word::kColor,
       {0, 1},
       rgb,
       false,
       [=](Outcome& o) { o.result = Desaturate(rgb, 3, owner); }},
      {"ReplaceColor",
       Word::kColor,
       {0, 1},
       rgb,
       false,
       [=](Outcome& o) { o.result = ReplaceColor(rgb, colour, tolerance, 40, 5, 5, 3, owner); }},
      {"ColorBrightnessContrast 24-bit",
       Word::kFilter,
       {1},
       rgb,
       false,
       [=](Outcome& o) { o.result = ColorBrightnessContrast(rgb, 20, -30, 1); }},
      {"ColorBrightnessContrast 8-bit",
       Word::kFilter,
       {1},
       images.grey,
       false,
       [grey = images.grey](Outcome& o) { o.result = ColorBrightnessContrast(grey, 20, -30, 1); }},
  };
  int runs = 0;
  for (HeapCall& call : calls) runs += Sweep(call);
  RecordProperty("runs", runs);
}

// Images large enough for the per-call tables the fast rows build with
// `new (std::nothrow)` (hue and saturation and replace colour from 2^14 pixels,
// gamma from 2^20): a table that cannot be had leaves the rows to the per-pixel
// path, with the same result.
TEST_F(HeapFailureSweep, AdjustmentsWithTheirPerCallTables) {
  const HGLOBAL large = BlockOf(BaseImageBytes(Base::kRgb24, 21, 1024, 1024));
  const HGLOBAL wide = BlockOf(BaseImageBytes(Base::kRgb24, 22, 300, 64));
  const RastelloColor colour{120, 60, 200};
  const RastelloTolerance tolerance{60, 60, 60};
  HeapCall calls[] = {
      {"GammaCorrection 1024 x 1024", Word::kColor, {1}, large, false,
       [=](Outcome& o) { o.result = GammaCorrection(large, 50, 100, 200, 0, nullptr); }},
      {"ColorHueSaturation 300 x 64", Word::kColor, {1}, wide, false,
       [=](Outcome& o) { o.result = ColorHueSaturation(wide, 30, 10, -5, 0, 0, 0, nullptr); }},
      {"ReplaceColor 300 x 64", Word::kColor, {1}, wide, false,
       [=](Outcome& o) { o.result = ReplaceColor(wide, colour, tolerance, 40, 5, 5, 0, nullptr); }},
  };
  int runs = 0;
  for (HeapCall& call : calls) runs += Sweep(call);
  GlobalFree(large);
  GlobalFree(wide);
  RecordProperty("runs", runs);
}

TEST_F(HeapFailureSweep, ConvolutionsWithDialogsAndProgress) {
  Images images;
  const HWND owner = owner_;
  const HGLOBAL rgb = images.rgb;
  // A 7 x 7 kernel within the coefficient limits, and its divisor.
  short kernel[50] = {};
  for (int i = 0; i < 49; ++i) kernel[i] = static_cast<short>(i % 5 == 0 ? 5 : i % 7 == 3 ? -4 : 1);
  kernel[49] = 0;
  // A failed progress dialog leaves 0 in the status argument.
  HeapCall calls[] = {
      {"ColorConvolutionW blur, new block",
       Word::kArgument,
       {0, 1},
       rgb,
       false,
       [=](Outcome& o) {
         o.result =
             ColorConvolutionW(rgb, 1, 1, 4, 3, nullptr, nullptr, &o.argumentStatus, 3, owner);
       }},
      {"ColorConvolutionW 7 x 7 kernel, in place",
       Word::kArgument,
       {0, 1},
       rgb,
       true,
       [=, &kernel](Outcome& o) {
         o.result =
             ColorConvolutionW(rgb, 0, 0, 1, 7, nullptr, kernel, &o.argumentStatus, 3, owner);
       }},
      {"ColorConvolutionA edges, new block",
       Word::kArgument,
       {0, 1},
       rgb,
       false,
       [=](Outcome& o) {
         o.result =
             ColorConvolutionA(rgb, 1, 0, 5, 5, "unused", nullptr, &o.argumentStatus, 3, owner);
       }},
  };
  int runs = 0;
  for (HeapCall& call : calls) runs += Sweep(call);
  RecordProperty("runs", runs);
}

TEST_F(HeapFailureSweep, Dithers) {
  Images images;
  const HGLOBAL rgb = images.rgb;
  struct Dither {
    const char* name;
    HGLOBAL (*fn)(HGLOBAL, int);
    int bits;
  };
  const Dither dithers[] = {
      {"DitherFS4", DitherFS4, 8},       {"DitherJJN", DitherJJN, 4},
      {"DitherStucki", DitherStucki, 1}, {"DitherBurkes", DitherBurkes, 4},
      {"DitherSierra", DitherSierra, 8}, {"DitherSA", DitherSA, 1},
      {"DitherSharp", DitherSharp, 4},   {"DitherSmooth", DitherSmooth, 1},
  };
  int runs = 0;
  for (const Dither& d : dithers) {
    HeapCall call{
        d.name, Word::kFilter,
        {1},    rgb,
        false,  [rgb, fn = d.fn, bits = d.bits](Outcome& o) { o.result = fn(rgb, bits); }};
    runs += Sweep(call);
  }
  HeapCall ex{"DitherFS4Ex", Word::kFilter,
              {1},           rgb,
              false,         [rgb](Outcome& o) { o.result = DitherFS4Ex(rgb, 1, 1); }};
  runs += Sweep(ex);
  HeapCall jjnEx{"DitherJJNEx", Word::kFilter,
                 {1},           rgb,
                 false,         [rgb](Outcome& o) { o.result = DitherJJNEx(rgb, 8, 1); }};
  runs += Sweep(jjnEx);
  HeapCall ordered{
      "DitherOrdered", Word::kNone, {0}, images.grey, false, [grey = images.grey](Outcome& o) {
        o.result = DitherOrdered(grey, 4);
      }};
  runs += Sweep(ordered);
  RecordProperty("runs", runs);
}

INT_PTR QuietDialogProcedure(HWND, UINT, WPARAM, LPARAM) { return TRUE; }

// The platform's own exports, as a host calls them: making and destroying a
// dialog, reading a control's text, pumping the queue. Whatever allocation
// fails, none throws, and no window or bar is left behind.
TEST_F(HeapFailureSweep, PlatformExportsAsAHostCallsThem) {
  const auto run = [this] {
    HWND dialog = CreateDialogParamW(nullptr, u"PROGRESSDLG", owner_, QuietDialogProcedure, 0);
    if (dialog == nullptr) return;
    WCHAR text[32];
    GetWindowTextW(GetDlgItem(dialog, IDCANCEL), text, 32);
    PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (!IsDialogMessageW(dialog, &message)) DispatchMessageW(&message);
    }
    DestroyWindow(dialog);
  };
  rxtest::heap::Arm(0, false);
  run();
  const unsigned sites = rxtest::heap::Calls();
  ASSERT_GT(sites, 0u);
  for (unsigned n = 1; n <= sites; ++n) {
    for (bool persistent : {false, true}) {
      SCOPED_TRACE("heap allocation " + std::to_string(n) + (persistent ? " on" : " once"));
      bars_.created = 0;
      bars_.destroyed = 0;
      bars_.lastDialog = nullptr;
      rxtest::heap::Arm(n, persistent);
      run();
      rxtest::heap::Disarm();
      EXPECT_EQ(bars_.created.load(), bars_.destroyed.load())
          << "a progress bar outlived its dialog";
      if (HWND dialog = bars_.lastDialog.load()) {
        EXPECT_FALSE(IsWindow(dialog)) << "the dialog outlived DestroyWindow";
      }
      rxtest::DrainQueue();
    }
  }
  std::printf("[ heap     ] platform exports: %u sites\n", sites);
}

}  // namespace
}  // namespace robust
