// Each thread's message queue, and the cancel request a signal handler can make.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/posix/window_model.h"

namespace rx::wm {

// Which queued messages a peek looks at.
struct MessageFilter {
  enum class Windows { kAny, kThreadOnly, kListed };
  Windows windows = Windows::kAny;
  std::vector<WindowId> listed;  // kListed: a window and its controls
  UINT first = 0;                // first..last, or 0..0 for every message
  UINT last = 0;

  bool Matches(const MSG& message) const;
};

class MessageQueue {
 public:
  // False once the owning thread has ended.
  bool Post(const MSG& message);
  // The first matching message, taken out when `remove`.
  bool Peek(MSG* out, const MessageFilter& filter, bool remove);
  // Waits until something is posted or the timeout passes.
  void WaitForPost(std::chrono::milliseconds timeout);
  // The owning thread has ended: drop everything and accept nothing more.
  void Close();

 private:
  std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<MSG> messages_;
  uint64_t posts_ = 0;
  bool closed_ = false;
};

// The calling thread's queue, made on first use. When the thread ends its windows
// are dropped and the queue is closed.
const std::shared_ptr<MessageQueue>& CallingThreadQueue();

// Builds the filter PeekMessageW and GetMessageW take; false when the filter
// window does not exist.
bool MakeFilter(HWND window, UINT first, UINT last, MessageFilter* filter);
bool PeekMessage(MSG* out, const MessageFilter& filter, bool remove);
// 1 for a message, 0 for WM_QUIT (also taken out).
int GetMessage(MSG* out, const MessageFilter& filter);
bool PostMessage(WindowId window, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);

void RequestCancel();
void ClearCancelRequest();
// Turns a pending cancel request into WM_COMMAND IDCANCEL for the calling thread's
// newest dialog, if it has one.
void DeliverCancelRequest();

}  // namespace rx::wm
