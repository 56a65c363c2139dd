/*
 * Draws and erases a one-line bar on stderr, and lets file work report through it: the observer
 * redraws only when phase or whole percent changes, and returns false once a signal is pending.
 */
#include "commands/progress_bar.h"

#include <cstdio>

#include "cli/interrupt.h"

namespace rastello {

void DrawBar(const std::string& label, int percent, const std::string& note) {
  constexpr int kWidth = 30;
  // Hashes and padding together fill 30 columns: 45 percent gives 13 hashes and 17 blanks.
  int filled = percent * kWidth / 100;
  std::fprintf(stderr, "\r%s [%.*s%*s] %3d%%%s  (Ctrl-C cancels)\033[K", label.c_str(), filled,
               "##############################", kWidth - filled, "", percent, note.c_str());
  std::fflush(stderr);
}

void ClearBar() {
  std::fprintf(stderr, "\r\033[K");
  std::fflush(stderr);
}

TerminalIoObserver::~TerminalIoObserver() {
  if (shownPercent_ >= 0) ClearBar();
}

bool TerminalIoObserver::Progress(std::string_view phase, double fraction) {
  if (PendingSignal()) return false;
  if (!draw_) return true;
  int percent = fraction <= 0 ? 0 : fraction >= 1 ? 100 : int(fraction * 100);
  if (phase == shownPhase_ && percent == shownPercent_) return true;
  shownPhase_ = std::string(phase);
  shownPercent_ = percent;
  DrawBar(label_ + " " + shownPhase_, percent, "");
  return true;
}

}  // namespace rastello
