// The posix window model behind the rx::os window functions and the host API of
// rastellox/platform_windows.h.
//
// Windows are records in one process-wide table, keyed by handle values that are
// never reused, so a stale or made-up handle is simply not found and nothing is
// ever dereferenced through it. The table has one lock; it is never held while a
// window procedure or the presenter runs, and never together with a queue's lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/os.h"
#include "rastellox/platform_windows.h"

namespace rx::wm {

class MessageQueue;

using WindowId = uintptr_t;  // the value behind an HWND; 0 is no window
inline HWND ToHandle(WindowId id) { return reinterpret_cast<HWND>(id); }
inline WindowId ToId(HWND window) { return reinterpret_cast<WindowId>(window); }
inline WindowId ToId(os::Window window) { return reinterpret_cast<WindowId>(window); }

enum class WindowKind : uint8_t { kOwner, kDialog, kButton, kProgressBar, kStatic };

// The progress bar's numbers, with the real control's defaults.
struct ProgressBarState {
  int low = 0;
  int high = 100;
  int pos = 0;
  int step = 10;
};

struct Window {
  WindowId id = 0;
  std::thread::id thread;               // the creating thread, which owns it
  std::shared_ptr<MessageQueue> queue;  // that thread's queue
  WindowKind kind = WindowKind::kOwner;
  WindowId parent = 0;  // a control's dialog; a top-level window's owner
  std::vector<WindowId> children;       // controls, in creation order
  uint32_t style = 0;                   // as created; visibility and enabling live below
  int controlId = 0;
  std::u16string className;
  std::u16string text;
  bool hasTemplateRect = false;
  RxTemplateRect templateRect{};
  bool enabled = true;
  bool visible = false;
  bool destroying = false;
  WNDPROC windowProc = nullptr;          // owner windows made by the host
  os::DialogProc dialogProc = nullptr;   // dialogs made by the library
  DLGPROC hostDialogProc = nullptr;      // dialogs made by the host
  LONG_PTR userData = 0;
  ProgressBarState bar;

  bool IsChild() const { return (style & WS_CHILD) != 0; }
};

// ---- The table (window_table.cpp) --------------------------------------------------

// Holds the table's lock for its lifetime; windows found through it stay valid
// until it is released.
class TableLock {
 public:
  TableLock();
  ~TableLock();
  TableLock(const TableLock&) = delete;
  TableLock& operator=(const TableLock&) = delete;

  Window* Find(WindowId id);
  // The window and, for a control, the dialogs above it are all enabled.
  bool InputEnabled(WindowId id);
  // The window and, for a control, the dialogs above it are all visible.
  bool VisibleChain(WindowId id);
  // `id` is `root` or one of its controls (at any depth).
  bool Within(WindowId id, WindowId root);
  // `root` and its controls, depth first, root first.
  std::vector<WindowId> Subtree(WindowId root);
  // Top-level windows whose owner is `owner`.
  std::vector<WindowId> OwnedBy(WindowId owner);
  std::vector<WindowId> OfThread(std::thread::id thread);
  // The calling thread's most recently created dialog, or 0.
  WindowId NewestDialogOfThread(std::thread::id thread);
  WindowId ChildWithId(WindowId dialog, int controlId);
  // The top-level window a control belongs to (the window itself otherwise).
  WindowId TopLevelOf(WindowId id);
};

// Enters the window for the calling thread (linked into its parent's controls if
// it is one) and returns its new handle value.
WindowId AddWindow(Window window);
// Takes the window out of the table and out of its parent's controls.
void RemoveWindow(WindowId id);
// Takes the window and every control below it out of the table at once, without
// a message and without allocating: the way out when destroying them properly
// ran out of memory.
void ForgetWindowTree(WindowId id) noexcept;
bool OwnedByCallingThread(WindowId id);

// ---- Messages to windows (window_procedures.cpp) ------------------------------------

// Calls the window's procedure; 0 for an unknown window or one of another thread.
LRESULT SendToWindow(WindowId id, UINT message, WPARAM wParam, LPARAM lParam);
// Sends to the dialog's control `itemId`; 0 when there is none.
LRESULT SendToItem(WindowId dialog, int itemId, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT DefaultWindowProcedure(WindowId id, UINT message, WPARAM wParam, LPARAM lParam);
bool IsInputMessage(UINT message);
LRESULT Dispatch(const MSG& message);

// ---- Class registration and the controls (window_classes.cpp, window_progress_bar.cpp)

bool RegisterProgressClass();
bool UnregisterProgressClass();
bool ProgressClassRegistered();
LRESULT ProgressBarProcedure(WindowId bar, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT ButtonProcedure(WindowId button, UINT message, WPARAM wParam, LPARAM lParam);

// ---- Dialogs (window_dialog.cpp) ----------------------------------------------------

// Builds a dialog from a built-in template; exactly one of the procedures is set.
WindowId CreateDialogFromTemplate(const char16_t* templateName, WindowId parent,
                                  os::DialogProc proc, DLGPROC hostProc, LPARAM initParam);
LRESULT DialogProcedure(WindowId dialog, UINT message, WPARAM wParam, LPARAM lParam);
bool IsDialogMessage(WindowId dialog, const MSG& message);

// ---- Window state (window_state.cpp) ----------------------------------------------

WindowId CreateOwnerWindow(WNDPROC proc);
bool DestroyWindow(WindowId id);
// Silently drops every window of the calling thread, which is ending: no window
// procedure runs, but the presenter hears of destroyed bars.
void DropWindowsOfCallingThread();
// Returns whether the window was disabled before; false for an unknown window.
bool EnableWindow(WindowId id, bool enable);
bool IsWindowEnabled(WindowId id);
bool ShowWindow(WindowId id, int command);
bool UpdateWindow(WindowId id);
WindowId GetFocus();
void SetFocus(WindowId id);

// ---- The presenter (window_presenter.cpp) -----------------------------------------

void SetProgressPresenter(RXPROGRESSPRESENTER presenter, void* context);
// Tells the presenter about one bar, or about every bar in a window's subtree.
void NotifyProgress(WindowId bar, UINT event);
void NotifyProgressBarsOf(WindowId window, UINT event);

}  // namespace rx::wm
