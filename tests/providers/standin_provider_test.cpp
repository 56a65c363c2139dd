// The stand-in Panelkitx.dll on Windows: each entry's modal dialog, driven with
// messages from a timer that the dialog's own loop dispatches on this thread.
#include <gtest/gtest.h>
#include <windows.h>

#include <cwchar>
#include <functional>
#include <string>
#include <vector>

#include "frame/parameter_dialog.h"
#include "rastellox/panel_entries.h"

namespace {

constexpr int kFirstFieldId = 100;
constexpr int kPromptId = 99;

// Takes the first top-level window of this thread whose class is #32770, the class Windows gives
// standard dialogs; null while none is up.
HWND FindThreadDialog() {
  HWND found = nullptr;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND window, LPARAM out) -> BOOL {
        wchar_t name[16] = {};
        if (GetClassNameW(window, name, 16) > 0 && std::wcscmp(name, L"#32770") == 0) {
          *reinterpret_cast<HWND*>(out) = window;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

// The zeroed buffer makes a missing control read as empty text; anything past 255 characters is
// cut.
std::wstring TextOf(HWND dialog, int id) {
  wchar_t text[256] = {};
  GetDlgItemTextW(dialog, id, text, 256);
  return text;
}

// Runs its steps on this thread, one per timer tick while a dialog of this thread
// is up: the dialog's own loop dispatches the timer. A dialog still there after
// the last step is ended, so that a test fails instead of hanging.
class DialogDriver {
 public:
  using Step = std::function<void(HWND dialog)>;
  // Must be built before the entry is called, since that call blocks in its modal loop. The timer
  // has no window, so its ticks reach whichever loop runs on this thread, and the driver registers
  // itself first because the callback gets no pointer to it.
  explicit DialogDriver(std::vector<Step> steps) : steps_(std::move(steps)) {
    Current() = this;
    timer_ = SetTimer(nullptr, 0, 10, &OnTimer);
  }
  explicit DialogDriver(Step step) : DialogDriver(std::vector<Step>{std::move(step)}) {}
  // KillTimer doesn't withdraw a tick already queued; clearing the pointer makes such a late tick
  // return without touching the destroyed driver.
  ~DialogDriver() {
    KillTimer(nullptr, timer_);
    Current() = nullptr;
  }
  size_t stepsRun() const { return next_; }
  bool forced() const { return forced_; }

 private:
  static DialogDriver*& Current() {
    thread_local DialogDriver* driver = nullptr;
    return driver;
  }
  // Each tick runs at most one step, and ticks without a dialog use none up, so steps wait until
  // the dialog appears.
  static void CALLBACK OnTimer(HWND, UINT, UINT_PTR, DWORD) {
    DialogDriver* self = Current();
    HWND dialog = FindThreadDialog();
    if (self == nullptr || dialog == nullptr) return;
    if (self->next_ < self->steps_.size()) {
      // The index moves on before the step runs, so a tick dispatched inside the step can't start
      // the same step again.
      self->steps_[self->next_++](dialog);
    } else if (++self->ticksAfter_ > 200) {
      self->forced_ = true;
      EndDialog(dialog, 0);
    }
  }
  std::vector<Step> steps_;
  size_t next_ = 0;
  UINT_PTR timer_ = 0;
  bool forced_ = false;
  int ticksAfter_ = 0;
};

// What a driven dialog showed, and whether it was still open after OK.
struct Seen {
  std::vector<std::wstring> fields;
  std::wstring prompt;
  bool openAfterOk = false;
  // Counted from the first field; stays -1 unless the dialog outlived its button press.
  int focusedField = -1;
};

// Relies on field ids running on without a gap from 100, and stops at the first id with no
// control. It appends, so each run needs a fresh Seen.
void ReadFields(HWND dialog, Seen* seen) {
  for (int id = kFirstFieldId; GetDlgItem(dialog, id) != nullptr; ++id) {
    seen->fields.push_back(TextOf(dialog, id));
  }
  seen->prompt = TextOf(dialog, kPromptId);
}

// Sends the notification a clicked button gives its parent, and returns only once the dialog
// procedure has handled it.
void Press(HWND dialog, int button) {
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, button)));
}

// Reads the fields, types `typed` into them (an empty text leaves a field as it
// is) and presses `button`. A dialog still open on the next tick refused the OK:
// that is noted, with the field holding the focus, and Cancel is pressed.
std::vector<DialogDriver::Step> TypeAndPress(Seen* seen, std::vector<std::wstring> typed,
                                             int button) {
  // The lambdas copy `typed` and `button` but keep the bare `seen` pointer, so the Seen must
  // outlive the driver.
  return {[seen, typed, button](HWND dialog) {
            ReadFields(dialog, seen);
            for (size_t i = 0; i < typed.size(); ++i) {
              if (!typed[i].empty()) {
                SetDlgItemTextW(dialog, kFirstFieldId + int(i), typed[i].c_str());
              }
            }
            Press(dialog, button);
          },
          [seen](HWND dialog) {
            seen->openAfterOk = true;
            seen->focusedField = GetDlgCtrlID(GetFocus()) - kFirstFieldId;
            Press(dialog, IDCANCEL);
          }};
}

// Keeps the DLL loaded for the length of one test; pointers from Entry are to be used only before
// TearDown.
class StandInProvider : public ::testing::Test {
 protected:
  void SetUp() override {
    module = LoadLibraryW(L"Panelkitx.dll");
    ASSERT_NE(module, nullptr);
  }
  void TearDown() override { FreeLibrary(module); }
  template <class Fn>
  Fn Entry(const char* name) {
    // A name the DLL doesn't export comes back as null, which is why a test can assert on the
    // pointer before calling it.
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  }
  HMODULE module = nullptr;
};

TEST_F(StandInProvider, GammaShowsTheValuesAndOkHandsBackWhatWasTyped) {
  auto gamma = Entry<GammaCorrectionUIFn>("GammaCorrectionUI");
  ASSERT_NE(gamma, nullptr);
  struct Case {
    const char* what;
    std::vector<std::wstring> typed;
    int button;
    int result;
    UINT red, green, blue;  // afterwards
    bool openAfterOk;
  };
  // Every case starts from 100, 120, 140. Spaces round a number are accepted, while a refused text
  // leaves all three values alone: 4294967296 is one more than a 32-bit UINT can hold.
  const Case cases[] = {
      {"OK with new values", {L"250", L" 10 ", L"300"}, IDOK, 1, 250, 10, 300, false},
      {"OK untouched", {}, IDOK, 1, 100, 120, 140, false},
      {"Cancel", {L"1", L"2", L"3"}, IDCANCEL, 0, 100, 120, 140, false},
      {"not a number", {L"", L"abc"}, IDOK, 0, 100, 120, 140, true},
      {"negative", {L"-1"}, IDOK, 0, 100, 120, 140, true},
      {"too large", {L"", L"", L"4294967296"}, IDOK, 0, 100, 120, 140, true},
      {"empty", {L" "}, IDOK, 0, 100, 120, 140, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UINT red = 100, green = 120, blue = 140;
    Seen seen;
    DialogDriver driver(TypeAndPress(&seen, c.typed, c.button));
    EXPECT_EQ(gamma(nullptr, &red, &green, &blue), c.result);
    EXPECT_GE(driver.stepsRun(), 1u);
    EXPECT_FALSE(driver.forced());
    EXPECT_EQ(seen.fields, (std::vector<std::wstring>{L"100", L"120", L"140"}));
    EXPECT_EQ(red, c.red);
    EXPECT_EQ(green, c.green);
    EXPECT_EQ(blue, c.blue);
    EXPECT_EQ(seen.openAfterOk, c.openAfterOk);
    if (c.openAfterOk) {
      // The first field that did not read is the one given the focus.
      size_t bad = 0;
      while (bad < c.typed.size() && c.typed[bad].empty()) ++bad;
      // For the typed list {"", "abc"} `bad` is 1, so the focus must be in the second field.
      EXPECT_EQ(seen.focusedField, int(bad));
    }
  }
}

TEST_F(StandInProvider, EscapeDeclines) {
  auto contrast = Entry<CONTRASTUIFn>("CONTRASTUI");
  short brightness = -12, value = 34;
  Seen seen;
  DialogDriver driver([&](HWND dialog) {
    ReadFields(dialog, &seen);
    HWND edit = GetDlgItem(dialog, kFirstFieldId);
    SetWindowTextW(edit, L"99");
    // Posted, not sent, because it is the message loop's dialog key handling that turns Escape
    // into Cancel; a sent key would go straight to the edit control.
    PostMessageW(edit, WM_KEYDOWN, VK_ESCAPE, 0);  // the dialog's own loop handles it
  });
  EXPECT_EQ(contrast(nullptr, &brightness, &value), 0);
  EXPECT_FALSE(driver.forced());
  EXPECT_EQ(seen.fields, (std::vector<std::wstring>{L"-12", L"34"}));
  EXPECT_EQ(brightness, -12);
  EXPECT_EQ(value, 34);
}

TEST_F(StandInProvider, EveryEntryTakesItsOwnKinds) {
  struct Case {
    const char* what;
    std::function<int()> call;
    std::vector<std::wstring> shown;
    std::vector<std::wstring> typed;
    int result;
    std::function<void()> check;
  };
  // One third needs all sixteen digits shown to read back as the same double, which the exact
  // comparisons below depend on.
  double cmyk[4] = {0.1, 1.0 / 3.0, 2.5, 0};
  short bc[2] = {-12, 34};
  int hs[5] = {30, -20, 10, 0, 359};
  int rc[3] = {45, -5, 7};
  // The dialog lists red first, so these bytes appear as 30, 20, 10.
  RastelloColor color{10, 20, 30};  // blue, green, red
  RastelloTolerance tolerance{1, 2, 3};
  auto levels = Entry<ColorCMYKLevelsUIFn>("ColorCMYKLevelsUI");
  auto contrast = Entry<CONTRASTUIFn>("CONTRASTUI");
  auto hue = Entry<ColorHueSaturationUIFn>("ColorHueSaturationUI");
  auto replace = Entry<ReplaceColorUIFn>("ReplaceColorUI");
  // The cases share the variables above and run in order, so each one's shown texts depend on the
  // earlier ones: the 16-bit limits typed in one case are what the next case shows.
  const Case cases[] = {
      {"levels read back exactly", [&] { return levels(nullptr, &cmyk[0], &cmyk[1], &cmyk[2], &cmyk[3]); },
       {L"0.1", L"0.3333333333333333", L"2.5", L"0"}, {}, 1,
       [&] {
         EXPECT_EQ(cmyk[0], 0.1);
         EXPECT_EQ(cmyk[1], 1.0 / 3.0);
         EXPECT_EQ(cmyk[2], 2.5);
         EXPECT_EQ(cmyk[3], 0.0);
       }},
      {"levels typed", [&] { return levels(nullptr, &cmyk[0], &cmyk[1], &cmyk[2], &cmyk[3]); },
       {L"0.1", L"0.3333333333333333", L"2.5", L"0"}, {L"1e-3", L"-2", L"", L"0.75"}, 1,
       [&] {
         EXPECT_EQ(cmyk[0], 0.001);
         EXPECT_EQ(cmyk[1], -2.0);
         EXPECT_EQ(cmyk[2], 2.5);
         EXPECT_EQ(cmyk[3], 0.75);
       }},
      {"16-bit limits", [&] { return contrast(nullptr, &bc[0], &bc[1]); }, {L"-12", L"34"},
       {L"-32768", L"32767"}, 1,
       [&] {
         EXPECT_EQ(bc[0], -32768);
         EXPECT_EQ(bc[1], 32767);
       }},
      {"past 16 bits", [&] { return contrast(nullptr, &bc[0], &bc[1]); }, {L"-32768", L"32767"},
       {L"", L"32768"}, 0, [&] { EXPECT_EQ(bc[1], 32767); }},
      {"hue and saturation", [&] { return hue(nullptr, &hs[0], &hs[1], &hs[2], &hs[3], &hs[4]); },
       {L"30", L"-20", L"10", L"0", L"359"}, {L"-180", L"", L"", L"", L"90"}, 1,
       [&] {
         EXPECT_EQ(hs[0], -180);
         EXPECT_EQ(hs[1], -20);
         EXPECT_EQ(hs[4], 90);
       }},
      {"replace colour, red first",
       [&] { return replace(nullptr, &rc[0], &rc[1], &rc[2], &color, &tolerance); },
       {L"45", L"-5", L"7", L"30", L"20", L"10", L"1", L"2", L"3"},
       {L"", L"", L"", L"255", L"0", L"128", L"9", L"8", L"7"}, 1,
       [&] {
         EXPECT_EQ(color.red, 255);
         EXPECT_EQ(color.green, 0);
         EXPECT_EQ(color.blue, 128);
         EXPECT_EQ(tolerance.red, 9);
         EXPECT_EQ(tolerance.blue, 7);
         EXPECT_EQ(rc[0], 45);
       }},
      {"a byte past 255", [&] { return replace(nullptr, &rc[0], &rc[1], &rc[2], &color, &tolerance); },
       {L"45", L"-5", L"7", L"255", L"0", L"128", L"9", L"8", L"7"}, {L"", L"", L"", L"256"}, 0,
       [&] { EXPECT_EQ(color.red, 255); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Seen seen;
    DialogDriver driver(TypeAndPress(&seen, c.typed, IDOK));
    // A refused OK shows up as result 0, since the driver's second step then presses Cancel.
    EXPECT_EQ(c.call(), c.result);
    EXPECT_FALSE(driver.forced());
    EXPECT_EQ(seen.fields, c.shown);
    c.check();
  }
}

TEST_F(StandInProvider, DesaturateAndConvolutionOnlyAsk) {
  auto desaturate = Entry<DesaturateUIFn>("DesaturateUI");
  auto convolution = Entry<ColorConvUIWFn>("ColorConvUIW");
  for (int button : {IDOK, IDCANCEL}) {
    SCOPED_TRACE(button);
    Seen seen;
    {
      // The inner block stops this driver's timer before the next driver starts; otherwise both
      // timers would advance the newer one.
      DialogDriver driver(TypeAndPress(&seen, {}, button));
      EXPECT_EQ(desaturate(nullptr), button == IDOK ? 1 : 0);
    }
    EXPECT_TRUE(seen.fields.empty());
    EXPECT_FALSE(seen.prompt.empty());

    short kernel[10] = {0, -1, 0, -1, 5, -1, 0, -1, 0, 1};
    const short original[10] = {0, -1, 0, -1, 5, -1, 0, -1, 0, 1};
    UINT status = 77;
    Seen conv;
    {
      // The shown values are read-only: typing into them changes nothing.
      DialogDriver driver(TypeAndPress(&conv, {L"9", L"9"}, button));
      EXPECT_EQ(convolution(nullptr, 1, 0, 1, 3, L"sharp.krn", kernel, &status),
                button == IDOK ? 1 : 0);
    }
    ASSERT_EQ(conv.fields.size(), 6u);
    EXPECT_EQ(conv.fields[2], L"1");
    EXPECT_EQ(conv.fields[3], L"3");
    EXPECT_EQ(conv.fields[4], L"sharp.krn");
    // Nine coefficients and then the divisor, 3 * 3 + 1 = 10 numbers, share one field.
    EXPECT_EQ(conv.fields[5], L"0 -1 0 -1 5 -1 0 -1 0 1");
    EXPECT_TRUE(std::equal(std::begin(kernel), std::end(kernel), std::begin(original)));
    // 77 is only a marker: the status must come back unwritten after OK as well as after Cancel.
    EXPECT_EQ(status, 77u);
  }
}

// Uses no fixture, because a reference held by the test would keep the DLL loaded and hide whether
// the call releases it. GetModuleHandleW itself adds no reference.
TEST(StandInProviderLookup, FoundBesideTheProgramAndReleased) {
  ASSERT_EQ(GetModuleHandleW(L"Panelkitx.dll"), nullptr);
  rx::ThreadContext& ctx = rx::CurrentThreadContext();
  ctx.lastColorError = 0;
  UINT red = 100, green = 100, blue = 100;
  Seen seen;
  {
    DialogDriver driver(TypeAndPress(&seen, {L"200"}, IDOK));
    EXPECT_EQ(rx::CallParameterDialog<GammaCorrectionUIFn>(ctx, "GammaCorrectionUI", nullptr,
                                                           &red, &green, &blue),
              rx::DialogOutcome::kConfirmed);
  }
  EXPECT_EQ(red, 200u);
  EXPECT_EQ(ctx.lastColorError, 0u);
  EXPECT_EQ(GetModuleHandleW(L"Panelkitx.dll"), nullptr);

  // The DLL is there but the name isn't, so no dialog opens and no driver is needed.
  EXPECT_EQ(rx::CallParameterDialog<DesaturateUIFn>(ctx, "NoSuchEntryUI", nullptr),
            rx::DialogOutcome::kUnavailable);
  EXPECT_EQ(ctx.lastColorError, 7u);
  EXPECT_EQ(GetModuleHandleW(L"Panelkitx.dll"), nullptr);
}

}  // namespace
