// The posix window model through its host API: the dialog template, the progress
// bar control, window lifetime and ownership, enabling, and the dialog manager.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>

#include "window_host.h"

namespace {

using rxtest::DialogRecorder;
using rxtest::RecordingWindow;

// The returned length, not the terminator, bounds the string. Text longer than 63 units would come
// back cut, as the buffer also holds the terminator.
std::u16string TextOf(HWND window) {
  WCHAR buffer[64];
  const int units = GetWindowTextW(window, buffer, 64);
  return std::u16string(buffer, static_cast<size_t>(units));
}

std::u16string ClassOf(HWND window) {
  WCHAR buffer[64];
  const int units = GetClassNameW(window, buffer, 64);
  return std::u16string(buffer, static_cast<size_t>(units));
}

class WindowModel : public ::testing::Test {
 protected:
  // Puts the thread in a known state: some tests unregister the progress class, and an earlier one
  // may have left messages queued. The recorder is installed before a test can make a dialog,
  // because WM_INITDIALOG arrives during creation.
  void SetUp() override {
    rxtest::RegisterProgressClass();
    rxtest::DrainQueue();
    DialogRecorder::Current() = &recorder;
  }
  // The recorder dies with the fixture, so the thread's pointer to it must not outlast the test.
  // Registering again undoes a test that ended early with the class withdrawn.
  void TearDown() override {
    DialogRecorder::Current() = nullptr;
    rxtest::RegisterProgressClass();
  }
  HWND MakeDialog(HWND parent = nullptr, LPARAM param = 0) {
    return CreateDialogParamW(nullptr, u"PROGRESSDLG", parent, &DialogRecorder::Procedure, param);
  }
  DialogRecorder recorder;
};

TEST_F(WindowModel, ProgressTemplateBuildsTheDialogAndItsControls) {
  RecordingWindow owner;
  HWND dialog = MakeDialog(owner.get(), 77);
  ASSERT_NE(dialog, nullptr);

  EXPECT_EQ(ClassOf(dialog), u"#32770");
  EXPECT_EQ(GetParent(dialog), owner.get());
  // WS_POPUP | DS_CENTER | DS_MODALFRAME | DS_SETFONT; hidden until shown.
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_STYLE)), 0x800008C0u);
  EXPECT_FALSE(IsWindowVisible(dialog));
  RxTemplateRect rect{};
  ASSERT_TRUE(RxGetTemplateRect(dialog, &rect));
  EXPECT_EQ(rect.x, 0);
  EXPECT_EQ(rect.y, 0);
  EXPECT_EQ(rect.cx, 186);
  EXPECT_EQ(rect.cy, 62);

  struct Control {
    int id;
    std::u16string className;
    std::u16string text;
    RxTemplateRect rect;
    DWORD style;
  };
  // Controls are looked up by id, so the order of the rows does not matter. Rectangles are in
  // template units, as RxGetTemplateRect reports them, not in pixels.
  const Control expected[] = {
      {IDCANCEL, u"Button", u"&Cancel", {67, 41, 50, 14}, 0x50010000u},
      {1000, u"msctls_progress32", u"Progress1", {7, 20, 172, 14}, 0x50800001u},
      {0xFFFF, u"Static", u"Process Image...", {7, 7, 54, 8}, 0x50020000u},
  };
  for (const Control& c : expected) {
    SCOPED_TRACE(c.id);
    HWND control = GetDlgItem(dialog, c.id);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(GetParent(control), dialog);
    EXPECT_EQ(GetDlgCtrlID(control), c.id);
    EXPECT_EQ(ClassOf(control), c.className);
    EXPECT_EQ(TextOf(control), c.text);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrW(control, GWL_STYLE)), c.style);
    ASSERT_TRUE(RxGetTemplateRect(control, &rect));
    EXPECT_EQ(rect.x, c.rect.x);
    EXPECT_EQ(rect.y, c.rect.y);
    EXPECT_EQ(rect.cx, c.rect.cx);
    EXPECT_EQ(rect.cy, c.rect.cy);
  }

  // WM_INITDIALOG came once, with the first tab stop (Cancel) and the parameter;
  // answering TRUE put the focus there.
  ASSERT_EQ(recorder.seen.size(), 1u);
  EXPECT_EQ(recorder.seen[0].message, WM_INITDIALOG);
  EXPECT_EQ(reinterpret_cast<HWND>(recorder.seen[0].wParam), GetDlgItem(dialog, IDCANCEL));
  EXPECT_EQ(recorder.seen[0].lParam, 77);
  EXPECT_EQ(GetFocus(), GetDlgItem(dialog, IDCANCEL));
  EXPECT_FALSE(RxGetTemplateRect(owner.get(), &rect));  // made without a template

  ShowWindow(dialog, SW_SHOW);
  // The bar is a child window: it counts as visible once its dialog is shown, without a ShowWindow
  // call of its own.
  EXPECT_TRUE(IsWindowVisible(GetDlgItem(dialog, 1000)));
  DestroyWindow(dialog);
}

// Answering FALSE to WM_INITDIALOG says that the procedure has dealt with the focus itself. The
// recorder sets none, so the thread is left without a focus window instead of having it on Cancel.
TEST_F(WindowModel, FocusStaysUnsetWhenInitialisationAnswersFalse) {
  recorder.initResult = FALSE;
  HWND dialog = MakeDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(GetFocus(), nullptr);
  DestroyWindow(dialog);
}

TEST_F(WindowModel, DialogCreationFailsForWhatCannotBeBuilt) {
  // A handle that was once valid and no longer is, for the row whose parent is not a window.
  HWND stale = RxCreateWindow(nullptr);
  DestroyWindow(stale);
  struct Case {
    const char* what;
    const WCHAR* name;
    HWND parent;
    bool registered;
    bool destroyOnInit;
    long initCalls;
  };
  // The first four rows fail before the dialog procedure is told anything, hence zero init calls.
  // In the last row the dialog exists long enough to receive WM_INITDIALOG, and the creation call
  // must still return null.
  const Case cases[] = {
      {"unknown template", u"NOSUCHDLG", nullptr, true, false, 0},
      {"integer resource id", MAKEINTRESOURCEW(101), nullptr, true, false, 0},
      {"progress class not registered", u"PROGRESSDLG", nullptr, false, false, 0},
      {"parent that is not a window", u"PROGRESSDLG", stale, true, false, 0},
      {"procedure destroys the dialog during init", u"PROGRESSDLG", nullptr, true, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Assigning over the fixture's recorder keeps its address, so the thread's current pointer
    // stays valid while each row starts with an empty record.
    recorder = DialogRecorder{};
    recorder.destroyOnInit = c.destroyOnInit;
    if (c.registered) {
      rxtest::RegisterProgressClass();
    } else {
      RxUnregisterProgressClass();
    }
    // Made anew for each row, so the created and destroyed counts start at zero.
    rxtest::PresenterLog presenter;
    EXPECT_EQ(CreateDialogParamW(nullptr, c.name, c.parent, &DialogRecorder::Procedure, 0),
              nullptr);
    // Counts only WM_INITDIALOG, because destroying the dialog during init brings the procedure
    // further messages.
    EXPECT_EQ(std::count_if(recorder.seen.begin(), recorder.seen.end(),
                            [](const rxtest::SeenMessage& m) { return m.message == WM_INITDIALOG; }),
              c.initCalls);
    // Any bar that was made was also destroyed.
    EXPECT_EQ(presenter.Count(RX_PROGRESS_CREATED), presenter.Count(RX_PROGRESS_DESTROYED));
  }
  // A creation that succeeds after all the failures shows that none of them left the model unable
  // to build dialogs.
  rxtest::RegisterProgressClass();
  recorder = DialogRecorder{};
  HWND dialog = MakeDialog();
  EXPECT_NE(dialog, nullptr);
  DestroyWindow(dialog);
}

TEST_F(WindowModel, ClassRegistrationChecksItsArgument) {
  // SetUp registered the class, so the first call has something to remove and the second does not.
  EXPECT_TRUE(RxUnregisterProgressClass());
  EXPECT_FALSE(RxUnregisterProgressClass());
  EXPECT_FALSE(InitCommonControlsEx(nullptr));
  INITCOMMONCONTROLSEX wrongSize{sizeof(INITCOMMONCONTROLSEX) + 4, ICC_PROGRESS_CLASS};
  EXPECT_FALSE(InitCommonControlsEx(&wrongSize));
  // The size is right but the progress class bit is absent: the call succeeds and registers no
  // progress bar, which the failing MakeDialog below confirms.
  INITCOMMONCONTROLSEX otherClasses{sizeof(INITCOMMONCONTROLSEX), 0x1};
  EXPECT_TRUE(InitCommonControlsEx(&otherClasses));
  EXPECT_EQ(MakeDialog(), nullptr);  // still not registered
  rxtest::RegisterProgressClass();
  HWND dialog = MakeDialog();
  EXPECT_NE(dialog, nullptr);
  DestroyWindow(dialog);
}

TEST_F(WindowModel, ProgressBarAnswersItsMessagesLikeTheRealControl) {
  HWND dialog = MakeDialog();
  ASSERT_NE(dialog, nullptr);
  HWND bar = GetDlgItem(dialog, 1000);
  // PBM_SETRANGE and PBM_SETRANGE32 return the former limits in one value, low limit in the low
  // word and high limit in the high word.
  auto packed = [](int low, int high) { return static_cast<LRESULT>(MAKELPARAM(low, high)); };
  // Widening through intptr_t keeps the sign, so -10 arrives as -10 in a WPARAM wider than int.
  auto w = [](int v) { return static_cast<WPARAM>(static_cast<intptr_t>(v)); };
  struct Step {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT result;  // what the message returns
    int low, high, pos;
  };
  // Each row starts from the state the row before it left, so rows cannot be moved or removed
  // alone. Setting and delta moves clamp, while stepping wraps: in 0..3, PBM_SETPOS 7 gives 3, but
  // PBM_STEPIT by 1 from 3 gives 0. With step -2 in 5..9, stepping from 5 would reach 3, so it
  // goes to 9, then to 7. Setting, stepping and delta messages return the former value, not the
  // new one.
  const Step steps[] = {
      {PBM_GETPOS, 0, 0, 0, 0, 100, 0},  // defaults: 0..100, position 0, step 10
      {PBM_GETRANGE, TRUE, 0, 0, 0, 100, 0},
      {PBM_GETRANGE, FALSE, 0, 100, 0, 100, 0},
      {PBM_STEPIT, 0, 0, 0, 0, 100, 10},
      {PBM_SETSTEP, 1, 0, 10, 0, 100, 10},
      {PBM_SETRANGE32, 0, 3, packed(0, 100), 0, 3, 3},  // the position is kept inside
      {PBM_SETPOS, 0, 0, 3, 0, 3, 0},
      {PBM_STEPIT, 0, 0, 0, 0, 3, 1},
      {PBM_STEPIT, 0, 0, 1, 0, 3, 2},
      {PBM_STEPIT, 0, 0, 2, 0, 3, 3},
      {PBM_STEPIT, 0, 0, 3, 0, 3, 0},  // past the high end: starts over
      {PBM_SETPOS, 7, 0, 0, 0, 3, 3},
      {PBM_DELTAPOS, w(-10), 0, 3, 0, 3, 0},
      {PBM_SETRANGE, 0, MAKELPARAM(5, 9), packed(0, 3), 5, 9, 5},
      {PBM_SETSTEP, w(-2), 0, 1, 5, 9, 5},
      {PBM_STEPIT, 0, 0, 5, 5, 9, 9},  // past the low end going down
      {PBM_STEPIT, 0, 0, 9, 5, 9, 7},
      {PBM_SETRANGE32, w(-50), 50, packed(5, 9), -50, 50, 7},
      {PBM_SETPOS, w(-20), 0, 7, -50, 50, -20},
      {PBM_DELTAPOS, 5, 0, -20, -50, 50, -15},
      {PBM_SETSTEP, 0x7FFFFFFF, 0, -2, -50, 50, -15},
      {PBM_STEPIT, 0, 0, -15, -50, 50, -50},  // a huge step wraps without overflow
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    const Step& s = steps[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(SendMessageW(bar, s.message, s.wParam, s.lParam), s.result);
    PBRANGE range{};
    // With FALSE the message returns the high limit and also fills the structure with both limits.
    // It changes nothing, so checking after each row does not disturb the next.
    EXPECT_EQ(SendMessageW(bar, PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range)), s.high);
    EXPECT_EQ(range.iLow, s.low);
    EXPECT_EQ(range.iHigh, s.high);
    EXPECT_EQ(SendDlgItemMessageW(dialog, 1000, PBM_GETPOS, 0, 0), s.pos);
  }
  DestroyWindow(dialog);
}

TEST_F(WindowModel, DestroyingTheOwnerTakesItsDialogAndStaleHandlesFailCleanly) {
  RecordingWindow owner;
  HWND dialog = MakeDialog(owner.get());
  ASSERT_NE(dialog, nullptr);
  HWND bar = GetDlgItem(dialog, 1000);
  HWND owned = owner.get();
  ASSERT_TRUE(DestroyWindow(owned));
  // The record belongs to the RecordingWindow object, not to the window, so it can still be read
  // after the handle is gone. The object's destructor checks IsWindow and will not destroy it
  // again.
  EXPECT_EQ(owner.Count(WM_DESTROY), 1);
  EXPECT_EQ(recorder.seen.back().message, WM_DESTROY);
  EXPECT_FALSE(DestroyWindow(owned));  // only once

  HWND madeUp = reinterpret_cast<HWND>(uintptr_t{0x1234});
  // Covers four kinds of dead handle: one destroyed directly, one destroyed with its owner, one
  // destroyed with its parent, and a value that was not obtained from any creation call.
  for (HWND gone : {owned, dialog, bar, madeUp}) {
    SCOPED_TRACE(reinterpret_cast<uintptr_t>(gone));
    EXPECT_FALSE(IsWindow(gone));
    // A live bar with the default range would answer 100 here, so 0 shows that no control handled
    // the message.
    EXPECT_EQ(SendMessageW(gone, PBM_GETRANGE, FALSE, 0), 0);
    EXPECT_FALSE(PostMessageW(gone, WM_USER, 0, 0));
    EXPECT_FALSE(EnableWindow(gone, FALSE));
    EXPECT_FALSE(IsWindowEnabled(gone));
    EXPECT_FALSE(ShowWindow(gone, SW_SHOW));
    EXPECT_FALSE(UpdateWindow(gone));
    EXPECT_FALSE(DestroyWindow(gone));
    EXPECT_EQ(GetDlgItem(gone, 1000), nullptr);
    EXPECT_EQ(GetParent(gone), nullptr);
    // Filled with a visible character to show that the failing call still writes a terminator,
    // leaving an empty string rather than old contents.
    WCHAR text[4] = {u'x', u'x', u'x', u'x'};
    EXPECT_EQ(GetWindowTextW(gone, text, 4), 0);
    EXPECT_EQ(text[0], u'\0');
    MSG message{};
    EXPECT_FALSE(PeekMessageW(&message, gone, 0, 0, PM_REMOVE));
    // -1 is the error result, distinct from 0, which means WM_QUIT. The call must return at once
    // rather than wait for a message that cannot come.
    EXPECT_EQ(GetMessageW(&message, gone, 0, 0), -1);
  }
  EXPECT_EQ(GetFocus(), nullptr);  // the focus went with the Cancel button
}

TEST_F(WindowModel, TextCopiesAreTruncatedAndTerminated) {
  HWND dialog = MakeDialog();
  HWND button = GetDlgItem(dialog, IDCANCEL);
  struct Case {
    int capacity;
    std::u16string expected;
  };
  // The capacity includes the terminator: 4 leaves room for the three units "&Ca", and 8 is
  // exactly enough for the seven units of "&Cancel". The ampersand is part of the text.
  for (const Case& c : {Case{0, u""}, Case{1, u""}, Case{4, u"&Ca"}, Case{8, u"&Cancel"},
                        Case{64, u"&Cancel"}}) {
    WCHAR buffer[64];
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    const int units = GetWindowTextW(button, buffer, c.capacity);
    EXPECT_EQ(std::u16string(buffer, static_cast<size_t>(units)), c.expected);
    if (c.capacity > 0) {
      EXPECT_EQ(buffer[units], u'\0');
    } else {
      EXPECT_EQ(buffer[0], u'#');  // nothing written
    }
  }
  DestroyWindow(dialog);
}

TEST_F(WindowModel, EnablingReportsThePreviousStateAndTellsTheWindow) {
  RecordingWindow owner;
  struct Step {
    BOOL enable;
    BOOL wasDisabled;
    int enableMessages;  // WM_ENABLE seen so far
  };
  // WM_ENABLE is sent only on a change of state. The first and third rows change it, so the
  // running counts are 1, 1, 2, 2.
  const Step steps[] = {{FALSE, FALSE, 1}, {FALSE, TRUE, 1}, {TRUE, TRUE, 2}, {TRUE, FALSE, 2}};
  for (const Step& s : steps) {
    EXPECT_EQ(EnableWindow(owner.get(), s.enable), s.wasDisabled);
    EXPECT_EQ(IsWindowEnabled(owner.get()), s.enable);
    EXPECT_EQ(owner.Count(WM_ENABLE), s.enableMessages);
    // On a row without a change the last message is still the one from the row before, whose
    // wParam already matches the state.
    EXPECT_EQ(owner.seen().back().wParam, static_cast<WPARAM>(s.enable ? 1 : 0));
  }
}

TEST_F(WindowModel, DisabledWindowsRefuseInputButNotOtherMessages) {
  constexpr UINT kLeftButtonDown = 0x0201;
  for (BOOL enabled : {TRUE, FALSE}) {
    SCOPED_TRACE(enabled);
    RecordingWindow owner;
    EnableWindow(owner.get(), enabled);
    // A braced list in a range loop needs one element type, hence the casts. VK_ESCAPE goes along
    // with all three messages; only the message number decides whether a disabled window gets it.
    for (UINT message : {static_cast<UINT>(WM_KEYDOWN), kLeftButtonDown, static_cast<UINT>(WM_USER)}) {
      PostMessageW(owner.get(), message, VK_ESCAPE, 0);
    }
    // Pumped without a dialog, so the dialog manager takes nothing and the counts reflect plain
    // dispatching.
    rxtest::PumpAll();
    EXPECT_EQ(owner.Count(WM_KEYDOWN), enabled ? 1 : 0);
    EXPECT_EQ(owner.Count(kLeftButtonDown), enabled ? 1 : 0);
    EXPECT_EQ(owner.Count(WM_USER), 1);
  }
}

TEST_F(WindowModel, CancelButtonClicksOnlyWhenItAndItsDialogAreEnabled) {
  HWND dialog = MakeDialog();
  HWND button = GetDlgItem(dialog, IDCANCEL);
  struct Case {
    BOOL dialogEnabled;
    BOOL buttonEnabled;
    bool commands;
  };
  for (const Case& c : {Case{TRUE, TRUE, true}, Case{FALSE, TRUE, false}, Case{TRUE, FALSE, false}}) {
    recorder.seen.clear();
    EnableWindow(dialog, c.dialogEnabled);
    EnableWindow(button, c.buttonEnabled);
    // Enabling or disabling the dialog sends WM_ENABLE to its own procedure; without this second
    // clear, that message would be counted along with the click's command.
    recorder.seen.clear();
    SendMessageW(button, BM_CLICK, 0, 0);
    // destroyOnCancel stays false in this test, so the dialog survives the command and serves the
    // next row.
    ASSERT_EQ(recorder.seen.size(), c.commands ? 1u : 0u);
    if (c.commands) {
      EXPECT_EQ(recorder.seen[0].message, WM_COMMAND);
      EXPECT_EQ(recorder.seen[0].wParam, MAKEWPARAM(IDCANCEL, BN_CLICKED));
      EXPECT_EQ(recorder.seen[0].lParam, reinterpret_cast<LPARAM>(button));
    }
  }
  DestroyWindow(dialog);
}

TEST_F(WindowModel, DialogManagerTurnsKeysIntoCommands) {
  RecordingWindow other;
  HWND dialog = MakeDialog(other.get());
  HWND button = GetDlgItem(dialog, IDCANCEL);
  struct Case {
    const char* what;
    HWND target;
    UINT message;
    WPARAM wParam;
    BOOL taken;
    std::vector<WORD> commands;  // WM_COMMANDs the dialog procedure got
    size_t dispatched;           // other messages it got
  };
  // Being taken does not mean becoming a command: 'A' and WM_USER are passed on to the dialog
  // procedure and still answer TRUE, so the caller must not dispatch them again. Enter gives IDOK
  // although none of the controls checked in the template test has that id.
  const Case cases[] = {
      {"Esc to the dialog", dialog, WM_KEYDOWN, VK_ESCAPE, TRUE, {IDCANCEL}, 0},
      {"Esc to its Cancel button", button, WM_KEYDOWN, VK_ESCAPE, TRUE, {IDCANCEL}, 0},
      {"Enter to the dialog", dialog, WM_KEYDOWN, VK_RETURN, TRUE, {IDOK}, 0},
      {"another key", dialog, WM_KEYDOWN, 'A', TRUE, {}, 1},
      {"a command message", dialog, WM_COMMAND, IDCANCEL, TRUE, {IDCANCEL}, 0},
      {"a host message", dialog, WM_USER, 0, TRUE, {}, 1},
      {"Esc to another window", other.get(), WM_KEYDOWN, VK_ESCAPE, FALSE, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    recorder.seen.clear();
    MSG message{c.target, c.message, c.wParam, 0, 0, {0, 0}};
    EXPECT_EQ(IsDialogMessageW(dialog, &message), c.taken);
    EXPECT_EQ(recorder.Commands(), c.commands);
    // Whatever was recorded beyond the WM_COMMANDs counts as an ordinary dispatched message.
    EXPECT_EQ(recorder.seen.size() - recorder.Commands().size(), c.dispatched);
  }
  // The message for the other window was neither taken nor delivered; dispatching it remains the
  // caller's job.
  EXPECT_EQ(other.Count(WM_KEYDOWN), 0);

  // The Cancel command goes with a press of the button: none when it is disabled.
  recorder.seen.clear();
  // WM_ENABLE goes to the button here and not to the dialog procedure, so the record stays empty
  // without another clear.
  EnableWindow(button, FALSE);
  MSG escape{dialog, WM_KEYDOWN, VK_ESCAPE, 0, 0, {0, 0}};
  EXPECT_TRUE(IsDialogMessageW(dialog, &escape));
  EXPECT_TRUE(recorder.seen.empty());
  EnableWindow(button, TRUE);

  // A disabled dialog takes key input and drops it.
  EnableWindow(dialog, FALSE);
  // Cleared after disabling, because the dialog procedure has just been sent its own WM_ENABLE.
  recorder.seen.clear();
  EXPECT_TRUE(IsDialogMessageW(dialog, &escape));
  EXPECT_TRUE(recorder.seen.empty());
  EnableWindow(dialog, TRUE);
  recorder.seen.clear();

  // Closing a dialog is pressing its Cancel button.
  SendMessageW(dialog, WM_CLOSE, 0, 0);
  // The close request only produces the command. With destroyOnCancel false the dialog is still
  // there afterwards, so the test destroys it itself.
  EXPECT_EQ(recorder.Commands(), std::vector<WORD>{IDCANCEL});
  EXPECT_EQ(recorder.seen.back().lParam, reinterpret_cast<LPARAM>(button));
  EXPECT_FALSE(IsDialogMessageW(nullptr, &escape));
  EXPECT_FALSE(IsDialogMessageW(dialog, nullptr));
  DestroyWindow(dialog);
}

TEST_F(WindowModel, DefaultProcedureDestroysOnClose) {
  // A window made without a procedure gets the default handling. It is visible and enabled from
  // the start, unlike a dialog made from the template, which is hidden until shown.
  HWND window = RxCreateWindow(nullptr);
  EXPECT_TRUE(IsWindowVisible(window));
  EXPECT_TRUE(IsWindowEnabled(window));
  SendMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(window));
}

TEST_F(WindowModel, WindowsBelongToTheThreadThatMadeThem) {
  RecordingWindow owner;
  HWND dialog = MakeDialog(owner.get());
  std::thread other([&] {
    // Seen and posted to from another thread, but not driven from it.
    EXPECT_TRUE(IsWindow(owner.get()));
    EXPECT_TRUE(IsWindowEnabled(owner.get()));
    // The result 0 alone proves nothing, since default handling also returns 0. That the message
    // was not delivered shows in the WM_USER count after the join.
    EXPECT_EQ(SendMessageW(owner.get(), WM_USER, 0, 0), 0);
    // 0 could also be the former position; the PBM_GETPOS after the join tells the cases apart, as
    // it would give 50 had the message arrived.
    EXPECT_EQ(SendDlgItemMessageW(dialog, 1000, PBM_SETPOS, 50, 0), 0);
    EXPECT_FALSE(DestroyWindow(owner.get()));
    EXPECT_FALSE(ShowWindow(dialog, SW_SHOW));
    EXPECT_TRUE(PostMessageW(owner.get(), WM_USER + 1, 0, 0));
    // Unlike destroying or showing, enabling works from another thread. FALSE means that the
    // window was not disabled before, and after the join it is.
    EXPECT_FALSE(EnableWindow(owner.get(), FALSE));
    MSG message;
    EXPECT_FALSE(PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE));  // not in this queue
  });
  // Joining first makes the other thread's effects visible here before they are checked.
  other.join();
  EXPECT_EQ(owner.Count(WM_USER), 0);
  EXPECT_FALSE(IsWindowEnabled(owner.get()));
  EXPECT_EQ(SendDlgItemMessageW(dialog, 1000, PBM_GETPOS, 0, 0), 0);
  rxtest::PumpAll();
  // The owner is disabled by now, yet the posted message arrives, since only input is withheld.
  EXPECT_EQ(owner.Count(WM_USER + 1), 1);

  // A thread's windows end with it.
  HWND orphan = nullptr;
  std::thread maker([&] { orphan = RxCreateWindow(nullptr); });
  // The handle value outlives its thread, but the window does not.
  maker.join();
  EXPECT_NE(orphan, nullptr);
  EXPECT_FALSE(IsWindow(orphan));
  DestroyWindow(dialog);
}

TEST_F(WindowModel, PresenterFollowsABarThroughItsLife) {
  // Installed before the dialog is made; otherwise the bar's creation event would be missed.
  rxtest::PresenterLog log;
  HWND dialog = MakeDialog();
  HWND bar = GetDlgItem(dialog, 1000);
  SendMessageW(bar, PBM_SETRANGE32, 0, 20);
  SendMessageW(bar, PBM_SETSTEP, 4, 0);  // no change to show
  SendMessageW(bar, PBM_GETPOS, 0, 0);
  UpdateWindow(dialog);                  // hidden: nothing painted
  ShowWindow(dialog, SW_SHOW);
  UpdateWindow(dialog);
  SendMessageW(bar, PBM_STEPIT, 0, 0);
  SendMessageW(bar, PBM_SETPOS, 4, 0);   // unchanged
  ShowWindow(dialog, SW_HIDE);
  DestroyWindow(dialog);

  struct Expected {
    UINT event;
    int high, pos;
    BOOL visible;
  };
  // Traced from the calls above: creation, the new range, showing, the explicit update while
  // visible, the step from 0 to 4, hiding, destruction. The step size, the position query, the
  // hidden update and setting 4 again add nothing, which leaves seven events.
  const Expected expected[] = {
      {RX_PROGRESS_CREATED, 100, 0, FALSE}, {RX_PROGRESS_UPDATED, 20, 0, FALSE},
      {RX_PROGRESS_UPDATED, 20, 0, TRUE},   {RX_PROGRESS_UPDATED, 20, 0, TRUE},
      {RX_PROGRESS_UPDATED, 20, 4, TRUE},   {RX_PROGRESS_UPDATED, 20, 4, FALSE},
      {RX_PROGRESS_DESTROYED, 20, 4, FALSE},
  };
  const auto events = log.events();
  ASSERT_EQ(events.size(), std::size(expected));
  for (size_t i = 0; i < events.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(events[i].info.event, expected[i].event);
    EXPECT_EQ(events[i].info.bar, bar);
    EXPECT_EQ(events[i].info.dialog, dialog);
    EXPECT_EQ(events[i].info.low, 0);
    EXPECT_EQ(events[i].info.high, expected[i].high);
    EXPECT_EQ(events[i].info.pos, expected[i].pos);
    EXPECT_EQ(events[i].info.visible, expected[i].visible);
    EXPECT_EQ(events[i].thread, std::this_thread::get_id());
  }
  RxSetProgressPresenter(nullptr, nullptr);
  // With no presenter installed, a whole dialog lifetime must leave the log as it was.
  DestroyWindow(MakeDialog());
  EXPECT_EQ(log.events().size(), std::size(expected));
}

}  // namespace
