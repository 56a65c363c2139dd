// What a host does around the window model in tests: register the progress bar
// class, own windows whose procedures record what they receive, empty the
// thread's queue, and watch progress bars through the presenter.
#pragma once

#include <mutex>
#include <thread>
#include <vector>

#include "rastellox/platform.h"

namespace rxtest {

struct SeenMessage {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

void RegisterProgressClass();
// Removes every message queued for the calling thread; returns how many there were.
int DrainQueue();
// Peeks, then dispatches (through IsDialogMessageW for `dialog` first), until the
// calling thread's queue is empty, as the host's own loop would.
void PumpAll(HWND dialog = nullptr);

// A top-level window of the calling thread whose procedure records every message.
class RecordingWindow {
 public:
  RecordingWindow();
  ~RecordingWindow();
  RecordingWindow(const RecordingWindow&) = delete;
  RecordingWindow& operator=(const RecordingWindow&) = delete;

  HWND get() const { return window_; }
  const std::vector<SeenMessage>& seen() const { return seen_; }
  int Count(UINT message) const;

 private:
  static LRESULT Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  HWND window_;
  std::vector<SeenMessage> seen_;
};

// A dialog procedure that records, for dialogs the host makes itself. Its
// WM_INITDIALOG answer is `initResult`; a WM_COMMAND IDCANCEL destroys the dialog
// when `destroyOnCancel`.
struct DialogRecorder {
  std::vector<SeenMessage> seen;
  INT_PTR initResult = TRUE;
  bool destroyOnInit = false;
  bool destroyOnCancel = false;

  // The calling thread's recorder, which Procedure records into; set it before
  // CreateDialogParamW.
  static DialogRecorder*& Current();
  static INT_PTR Procedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
  std::vector<WORD> Commands() const;  // the low words of the WM_COMMANDs seen
};

// Installs itself as the process's presenter and records every call.
class PresenterLog {
 public:
  struct Event {
    RxProgressInfo info;
    std::thread::id thread;
  };
  PresenterLog();
  ~PresenterLog();
  std::vector<Event> events() const;
  int Count(UINT event) const;

 private:
  static void Present(void* context, const RxProgressInfo* info);
  mutable std::mutex mutex_;
  std::vector<Event> events_;
};

}  // namespace rxtest
