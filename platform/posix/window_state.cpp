// Making, destroying, enabling and showing windows, and the keyboard focus.
#include "platform/posix/window_model.h"

namespace rx::wm {
namespace {

thread_local WindowId focus = 0;

constexpr uint32_t kOverlappedWindow = 0x00CF0000u;  // WS_OVERLAPPEDWINDOW

// Depth first, as the real system does: the window hears WM_DESTROY before its
// controls, then each leaves the table.
void DestroyTree(WindowId id) {
  std::vector<WindowId> children;
  bool isBar = false;
  {
    TableLock lock;
    Window* w = lock.Find(id);
    if (w == nullptr) return;
    w->destroying = true;
    isBar = w->kind == WindowKind::kProgressBar;
  }
  SendToWindow(id, WM_DESTROY, 0, 0);
  {
    TableLock lock;
    if (Window* w = lock.Find(id)) children = w->children;
  }
  for (WindowId child : children) DestroyTree(child);
  if (isBar) NotifyProgress(id, RX_PROGRESS_DESTROYED);
  if (focus == id) focus = 0;
  RemoveWindow(id);
}

}  // namespace

WindowId CreateOwnerWindow(WNDPROC proc) {
  Window w;
  w.kind = WindowKind::kOwner;
  w.style = kOverlappedWindow;
  w.className = u"RxWindow";
  w.visible = true;
  w.windowProc = proc;
  return AddWindow(std::move(w));
}

namespace {

// The presenter hears of the bars among the window's controls, walked by index
// so that nothing is allocated; a presenter that throws is not heard further.
void NotifyControlBarsDestroyed(WindowId id) noexcept {
  try {
    for (size_t i = 0;; ++i) {
      WindowId bar = 0;
      {
        TableLock lock;
        const Window* w = lock.Find(id);
        if (w == nullptr || i >= w->children.size()) return;
        const Window* child = lock.Find(w->children[i]);
        if (child != nullptr && child->kind == WindowKind::kProgressBar) bar = child->id;
        if (focus == w->children[i]) focus = 0;
      }
      if (bar != 0) NotifyProgress(bar, RX_PROGRESS_DESTROYED);
    }
  } catch (...) {
  }
}

bool DestroyWindowAndOwned(WindowId id);

}  // namespace

bool DestroyWindow(WindowId id) {
  try {
    return DestroyWindowAndOwned(id);
  } catch (...) {
    // Out of memory on the way (a list of windows, a message): what is left of
    // the window and its controls leaves the table without further messages,
    // so that no dialog outlives the call that closed it.
    NotifyControlBarsDestroyed(id);
    if (focus == id) focus = 0;
    ForgetWindowTree(id);
    return true;
  }
}

namespace {

bool DestroyWindowAndOwned(WindowId id) {
  std::vector<WindowId> owned;
  {
    TableLock lock;
    Window* w = lock.Find(id);
    if (w == nullptr || w->thread != std::this_thread::get_id() || w->destroying) return false;
    w->destroying = true;
    owned = lock.OwnedBy(id);
  }
  // Owned windows (a dialog of this owner) go first.
  for (WindowId o : owned) DestroyWindow(o);
  {
    TableLock lock;
    if (Window* w = lock.Find(id)) w->destroying = false;  // DestroyTree marks it again
  }
  DestroyTree(id);
  return true;
}

}  // namespace

void DropWindowsOfCallingThread() {
  std::vector<WindowId> windows;
  {
    TableLock lock;
    windows = lock.OfThread(std::this_thread::get_id());
  }
  for (WindowId id : windows) {
    bool isBar = false;
    {
      TableLock lock;
      const Window* w = lock.Find(id);
      isBar = w != nullptr && w->kind == WindowKind::kProgressBar;
    }
    if (isBar) NotifyProgress(id, RX_PROGRESS_DESTROYED);
  }
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) RemoveWindow(*it);
  focus = 0;
}

bool EnableWindow(WindowId id, bool enable) {
  bool wasDisabled = false;
  bool sameThread = false;
  {
    TableLock lock;
    Window* w = lock.Find(id);
    if (w == nullptr) return false;
    wasDisabled = !w->enabled;
    w->enabled = enable;
    sameThread = w->thread == std::this_thread::get_id();
  }
  if (wasDisabled == enable && sameThread) SendToWindow(id, WM_ENABLE, enable ? 1 : 0, 0);
  return wasDisabled;
}

bool IsWindowEnabled(WindowId id) {
  TableLock lock;
  const Window* w = lock.Find(id);
  return w != nullptr && w->enabled;
}

bool ShowWindow(WindowId id, int command) {
  bool wasVisible = false;
  const bool show = command != SW_HIDE;
  {
    TableLock lock;
    Window* w = lock.Find(id);
    if (w == nullptr || w->thread != std::this_thread::get_id()) return false;
    wasVisible = w->visible;
    w->visible = show;
  }
  if (wasVisible != show) NotifyProgressBarsOf(id, RX_PROGRESS_UPDATED);
  return wasVisible;
}

bool UpdateWindow(WindowId id) {
  bool visible = false;
  {
    TableLock lock;
    const Window* w = lock.Find(id);
    if (w == nullptr || w->thread != std::this_thread::get_id()) return false;
    visible = lock.VisibleChain(id);
  }
  if (visible) NotifyProgressBarsOf(id, RX_PROGRESS_UPDATED);
  return true;
}

WindowId GetFocus() {
  if (focus != 0 && !OwnedByCallingThread(focus)) focus = 0;
  return focus;
}

void SetFocus(WindowId id) { focus = id; }

}  // namespace rx::wm
