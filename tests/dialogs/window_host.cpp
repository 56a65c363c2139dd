/*
 * Supplies the host's side of the window tests: class registration, two ways to empty the calling
 * thread's queue, and recorders for window, dialog and presenter callbacks. The static callbacks
 * find their recorder through window user data, a thread-local pointer or the presenter's context
 * pointer. Only the presenter's record is guarded by a mutex; the other two are plain vectors, to
 * be used from one thread.
 */
#include "window_host.h"

#include <algorithm>

namespace rxtest {

void RegisterProgressClass() {
  INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);
}

// Discards without dispatching, so no window procedure sees what was queued.
int DrainQueue() {
  int drained = 0;
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ++drained;
  return drained;
}

void PumpAll(HWND dialog) {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    // A message the dialog manager took is already handled; dispatching it as well would deliver
    // it twice.
    if (dialog != nullptr && IsDialogMessageW(dialog, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

RecordingWindow::RecordingWindow() : window_(RxCreateWindow(&Procedure)) {
  // Set after creation, so Procedure finds no recorder for messages sent while the window is being
  // made and skips recording them.
  SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

RecordingWindow::~RecordingWindow() {
  if (IsWindow(window_)) {
    // Cleared first so that messages sent during destruction are not recorded into an object that
    // is going away.
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
  }
}

int RecordingWindow::Count(UINT message) const {
  return static_cast<int>(std::count_if(seen_.begin(), seen_.end(),
                                        [&](const SeenMessage& m) { return m.message == message; }));
}

LRESULT RecordingWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<RecordingWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self != nullptr) self->seen_.push_back({window, message, wParam, lParam});
  return DefWindowProcW(window, message, wParam, lParam);
}

DialogRecorder*& DialogRecorder::Current() {
  thread_local DialogRecorder* current = nullptr;
  return current;
}

INT_PTR DialogRecorder::Procedure(HWND dialog, UINT message, WPARAM wParam,
                                           LPARAM lParam) {
  DialogRecorder* self = Current();
  if (self == nullptr) return FALSE;
  // Recorded before any DestroyWindow below, which re-enters this procedure and appends its own
  // messages after this one.
  self->seen.push_back({dialog, message, wParam, lParam});
  if (message == WM_INITDIALOG) {
    if (self->destroyOnInit) DestroyWindow(dialog);
    return self->initResult;
  }
  if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL && self->destroyOnCancel) {
    DestroyWindow(dialog);
  }
  return FALSE;
}

std::vector<WORD> DialogRecorder::Commands() const {
  std::vector<WORD> commands;
  for (const SeenMessage& m : seen) {
    if (m.message == WM_COMMAND) commands.push_back(LOWORD(m.wParam));
  }
  return commands;
}

PresenterLog::PresenterLog() { RxSetProgressPresenter(&Present, this); }
PresenterLog::~PresenterLog() { RxSetProgressPresenter(nullptr, nullptr); }

std::vector<PresenterLog::Event> PresenterLog::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

int PresenterLog::Count(UINT event) const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(std::count_if(events_.begin(), events_.end(),
                                        [&](const Event& e) { return e.info.event == event; }));
}

void PresenterLog::Present(void* context, const RxProgressInfo* info) {
  auto* self = static_cast<PresenterLog*>(context);
  std::lock_guard lock(self->mutex_);
  self->events_.push_back({*info, std::this_thread::get_id()});
}

}  // namespace rxtest
