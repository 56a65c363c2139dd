#include "commands/progress_bar.h"

#include <csignal>
#include <cstdio>

#ifndef _WIN32
#include <atomic>
#endif

namespace rastello {

#ifdef _WIN32

// On Windows the progress dialog is a real window that needs a host window and
// the common controls; the tool runs its operations silently there.
ProgressSession::ProgressSession(const Context&, std::string label) : label_(std::move(label)) {}
ProgressSession::~ProgressSession() = default;
bool ProgressSession::cancelled() const { return false; }

#else

namespace {

std::atomic<bool> interrupted{false};

// Ctrl-C becomes the progress dialog's Cancel: the library's message pump
// delivers it between iterations, so the operation stops cleanly.
void OnInterrupt(int) {
  interrupted.store(true);
  RxRequestCancel();
}

struct BarState {
  std::string label;
  int shownPercent = -1;
};

void Present(void* context, const RxProgressInfo* info) {
  auto* state = static_cast<BarState*>(context);
  if (info->event == RX_PROGRESS_DESTROYED) {
    if (state->shownPercent >= 0) std::fprintf(stderr, "\r\033[K");
    state->shownPercent = -1;
    return;
  }
  if (info->event == RX_PROGRESS_CREATED) state->shownPercent = -1;
  if (!info->visible || info->high <= info->low) return;
  int percent = int(int64_t(info->pos - info->low) * 100 / (info->high - info->low));
  // The bar only grows (the control starts over when stepped past its end).
  if (percent <= state->shownPercent) return;
  state->shownPercent = percent;
  constexpr int kWidth = 30;
  int filled = percent * kWidth / 100;
  std::fprintf(stderr, "\r%s [%.*s%*s] %3d%%  (Ctrl-C cancels)", state->label.c_str(), filled,
               "##############################", kWidth - filled, "", percent);
  std::fflush(stderr);
}

BarState barState;
void (*previousHandler)(int) = SIG_DFL;

}  // namespace

ProgressSession::ProgressSession(const Context& context, std::string label)
    : label_(std::move(label)) {
  if (!context.progress) return;
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS};
  if (!InitCommonControlsEx(&controls)) return;
  owner_ = RxCreateWindow(nullptr);
  if (!owner_) return;
  barState.label = label_;
  barState.shownPercent = -1;
  RxSetProgressPresenter(Present, &barState);
  interrupted.store(false);
  RxClearCancelRequest();
  previousHandler = std::signal(SIGINT, OnInterrupt);
  active_ = true;
}

ProgressSession::~ProgressSession() {
  if (!active_) return;
  std::signal(SIGINT, previousHandler);
  RxSetProgressPresenter(nullptr, nullptr);
  RxClearCancelRequest();
  DestroyWindow(owner_);
}

bool ProgressSession::cancelled() const { return interrupted.load(); }

#endif

void ProgressSession::ThrowIfCancelled() const {
  if (cancelled()) throw OperationError(label_ + ": cancelled; nothing written");
}

}  // namespace rastello
