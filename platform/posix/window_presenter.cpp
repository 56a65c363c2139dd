// The host's presenter of progress bars: a terminal tool draws the bar from these
// calls, since there is no screen.
#include <mutex>

#include "platform/posix/window_model.h"

namespace rx::wm {
namespace {

struct Presenter {
  // Guards the function and its context as a pair, so that neither is read with the other's older
  // value.
  std::mutex mutex;
  RXPROGRESSPRESENTER function = nullptr;
  void* context = nullptr;
};

Presenter& ThePresenter() {
  static Presenter* presenter = new Presenter;  // outlives threads ending at exit
  return *presenter;
}

}  // namespace

// A null presenter ends the reports. A notification that has already copied the old pair may still
// call it, so the old context must outlive such calls.
void SetProgressPresenter(RXPROGRESSPRESENTER presenter, void* context) {
  Presenter& p = ThePresenter();
  std::lock_guard lock(p.mutex);
  p.function = presenter;
  p.context = context;
}

void NotifyProgress(WindowId bar, UINT event) {
  RXPROGRESSPRESENTER function;
  void* context;
  {
    Presenter& p = ThePresenter();
    std::lock_guard lock(p.mutex);
    function = p.function;
    context = p.context;
  }
  // Both locks are taken in turn and released before the call, which lets the presenter use the
  // window functions itself.
  if (function == nullptr) return;
  RxProgressInfo info{};
  {
    TableLock lock;
    const Window* w = lock.Find(bar);
    // A bar that has left the table is not reported, so its destroyed event must be sent before it
    // is removed.
    if (w == nullptr || w->kind != WindowKind::kProgressBar) return;
    info.bar = ToHandle(bar);
    info.dialog = ToHandle(w->parent);
    info.event = event;
    info.low = w->bar.low;
    info.high = w->bar.high;
    info.pos = w->bar.pos;
    info.visible = lock.VisibleChain(bar) ? TRUE : FALSE;
  }
  function(context, &info);
}

void NotifyProgressBarsOf(WindowId window, UINT event) {
  // Ids are gathered first because each notification takes the table's lock itself.
  std::vector<WindowId> bars;
  {
    TableLock lock;
    for (WindowId id : lock.Subtree(window)) {
      if (lock.Find(id)->kind == WindowKind::kProgressBar) bars.push_back(id);
    }
  }
  for (WindowId bar : bars) NotifyProgress(bar, event);
}

}  // namespace rx::wm
