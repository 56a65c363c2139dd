/*
 * Posted messages go to the queue stored with the target window, and the owning thread takes them
 * out oldest first, as its filter allows. Queues are shared by pointer, so a poster that picked
 * one up just before its thread ended still has a live object, whose Post returns false. A cancel
 * request is a flag instead of a queue entry: peeking and each turn of the blocking loop first
 * turn it into an ordinary posted command. The table lock is let go before a queue's mutex is
 * taken, and that order must be kept to avoid deadlock.
 */
#include "platform/posix/message_queue.h"

#include <algorithm>
#include <atomic>

namespace rx::wm {
namespace {

// A signal handler may only touch lock-free atomics.
std::atomic<bool> cancelRequested{false};
// With a lock inside the atomic, a handler that interrupts the lock's holder would wait forever,
// so such a platform fails to build.
static_assert(std::atomic<bool>::is_always_lock_free);

// How often a blocked GetMessageW looks for a cancel request: a signal handler
// cannot wake a condition variable.
constexpr std::chrono::milliseconds kCancelPollInterval{20};

// Milliseconds cut to 32 bits: 4294967296 ms, about 49.7 days, reads as 0 again. Compare two times
// by unsigned subtraction.
DWORD TickCount() {
  auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

// Lives as long as its thread: closes the queue and drops the thread's windows
// when the thread ends.
struct ThreadQueue {
  std::shared_ptr<MessageQueue> queue = std::make_shared<MessageQueue>();
  ~ThreadQueue() {
    // The windows go first, so new posters stop finding this queue through them before it closes.
    DropWindowsOfCallingThread();
    queue->Close();
  }
};

}  // namespace

bool MessageFilter::Matches(const MSG& message) const {
  // Only 0..0 switches the range off; 0..5 is a real range with both ends included.
  if (first != 0 || last != 0) {
    if (message.message < first || message.message > last) return false;
  }
  const WindowId target = ToId(message.hwnd);
  switch (windows) {
    case Windows::kAny:
      return true;
    case Windows::kThreadOnly:
      return target == 0;
    case Windows::kListed:
      return std::find(listed.begin(), listed.end(), target) != listed.end();
  }
  return false;
}

bool MessageQueue::Post(const MSG& message) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    messages_.push_back(message);
    ++posts_;
  }
  posted_.notify_all();
  return true;
}

bool MessageQueue::Peek(MSG* out, const MessageFilter& filter, bool remove) {
  std::lock_guard lock(mutex_);
  // Searching from the front gives the oldest match, and the messages passed over keep their
  // places.
  auto found = std::find_if(messages_.begin(), messages_.end(),
                            [&](const MSG& m) { return filter.Matches(m); });
  if (found == messages_.end()) return false;
  *out = *found;
  if (remove) messages_.erase(found);
  return true;
}

void MessageQueue::WaitForPost(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // Waiting for a change in the count, not for a non-empty queue, matters when the queue holds
  // only messages the filter rejects: the loop in GetMessage would otherwise spin.
  const uint64_t seen = posts_;
  posted_.wait_for(lock, timeout, [&] { return posts_ != seen || closed_; });
}

void MessageQueue::Close() {
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex that Post checks it with, so nothing can enter after the clear.
    closed_ = true;
    messages_.clear();
  }
  posted_.notify_all();
}

const std::shared_ptr<MessageQueue>& CallingThreadQueue() {
  thread_local ThreadQueue holder;
  return holder.queue;
}

bool MakeFilter(HWND window, UINT first, UINT last, MessageFilter* filter) {
  filter->first = first;
  filter->last = last;
  if (window == nullptr) {
    filter->windows = MessageFilter::Windows::kAny;
    return true;
  }
  if (ToId(window) == ~WindowId{0}) {  // (HWND)-1
    filter->windows = MessageFilter::Windows::kThreadOnly;
    return true;
  }
  // One lock spans the lookup and the listing, so both describe the same state of the table.
  TableLock lock;
  if (lock.Find(ToId(window)) == nullptr) return false;
  filter->windows = MessageFilter::Windows::kListed;
  filter->listed = lock.Subtree(ToId(window));
  return true;
}

bool PeekMessage(MSG* out, const MessageFilter& filter, bool remove) {
  // Done before the peek, so this same call can return the cancel command.
  DeliverCancelRequest();
  return CallingThreadQueue()->Peek(out, filter, remove);
}

int GetMessage(MSG* out, const MessageFilter& filter) {
  const std::shared_ptr<MessageQueue>& queue = CallingThreadQueue();
  for (;;) {
    DeliverCancelRequest();
    if (queue->Peek(out, filter, true)) return out->message == WM_QUIT ? 0 : 1;
    queue->WaitForPost(kCancelPollInterval);
  }
}

bool PostMessage(WindowId window, UINT message, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<MessageQueue> queue;
  if (window == 0) {
    queue = CallingThreadQueue();
  } else {
    // The queue pointer is copied under the lock; `target` must not be used once the lock is gone.
    TableLock lock;
    Window* target = lock.Find(window);
    if (target == nullptr) return false;
    queue = target->queue;
  }
  MSG m{};
  m.hwnd = ToHandle(window);
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = TickCount();
  return queue->Post(m);
}

void PostQuitMessage(int exitCode) {
  PostMessage(0, WM_QUIT, static_cast<WPARAM>(static_cast<intptr_t>(exitCode)), 0);
}

void RequestCancel() { cancelRequested.store(true, std::memory_order_relaxed); }

void ClearCancelRequest() { cancelRequested.store(false, std::memory_order_relaxed); }

void DeliverCancelRequest() {
  // With no request pending, no lock is taken. A thread without a dialog leaves the flag set for
  // one that has a dialog.
  if (!cancelRequested.load(std::memory_order_relaxed)) return;
  WindowId dialog = 0;
  WindowId cancelButton = 0;
  {
    TableLock lock;
    dialog = lock.NewestDialogOfThread(std::this_thread::get_id());
    if (dialog != 0) cancelButton = lock.ChildWithId(dialog, IDCANCEL);
  }
  // Only the thread that wins the exchange delivers, so one request cancels once.
  if (dialog == 0 || !cancelRequested.exchange(false)) return;
  // IDCANCEL is 2 and BN_CLICKED is 0, so wParam is 2, just as when the Cancel button is clicked.
  PostMessage(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
              reinterpret_cast<LPARAM>(ToHandle(cancelButton)));
}

}  // namespace rx::wm
