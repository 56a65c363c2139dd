// The progress session on Linux: the library's progress dialog lives in the
// platform layer's window model, whose presenter hook tells the tool where the
// bar stands, and a signal becomes the dialog's Cancel through RxRequestCancel.
#include "cli/interrupt.h"
#include "commands/progress_bar.h"

namespace rastello {

namespace {

struct BarState {
  std::string label;
  bool draw = false;
  int shownPercent = -1;
};

void Present(void* context, const RxProgressInfo* info) {
  auto* state = static_cast<BarState*>(context);
  if (info->event == RX_PROGRESS_DESTROYED) {
    if (state->shownPercent >= 0 && state->draw) ClearBar();
    state->shownPercent = -1;
    return;
  }
  if (info->event == RX_PROGRESS_CREATED) state->shownPercent = -1;
  if (!state->draw || !info->visible || info->high <= info->low) return;
  int percent = int(int64_t(info->pos - info->low) * 100 / (info->high - info->low));
  // The bar only grows (the control starts over when stepped past its end).
  if (percent <= state->shownPercent) return;
  state->shownPercent = percent;
  DrawBar(state->label, percent, "");
}

// One session at a time: single-file runs only (a batch runs its operations without
// the dialog, since the presenter and the Cancel request are shared by all threads).
BarState barState;

}  // namespace

ProgressSession::ProgressSession(const Context& context, std::string label)
    : label_(std::move(label)) {
  ThrowIfSignalled();
  if (!context.cancellable) return;
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS};
  if (!InitCommonControlsEx(&controls)) return;
  owner_ = RxCreateWindow(nullptr);
  if (!owner_) return;
  barState.label = label_;
  barState.draw = context.progress;
  barState.shownPercent = -1;
  RxSetProgressPresenter(Present, &barState);
  RxClearCancelRequest();
  // A signal that came while the dialog was being set up.
  if (PendingSignal()) RxRequestCancel();
  active_ = true;
}

ProgressSession::~ProgressSession() {
  if (!active_) return;
  RxSetProgressPresenter(nullptr, nullptr);
  RxClearCancelRequest();
  DestroyWindow(owner_);
}

void ProgressSession::ThrowIfCancelled() const { ThrowIfSignalled(); }

}  // namespace rastello
