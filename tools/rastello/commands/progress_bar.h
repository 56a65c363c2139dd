// Progress for long work: a terminal progress bar on stderr. The library's
// operations draw it through the library's own progress dialog protocol (a
// signal becomes the dialog's Cancel, so the operation stops cleanly); decoding,
// encoding and writing draw it through the file layer's progress observer, which
// also stops them when a signal has arrived.
#pragma once

#include <string>

#include "commands/common.h"
#include "image_io/io_progress.h"

namespace rastello {

class ProgressSession {
 public:
  ProgressSession(const Context& context, std::string label);
  ProgressSession(const ProgressSession&) = delete;
  ProgressSession& operator=(const ProgressSession&) = delete;
  ~ProgressSession();

  UINT wanted() const { return active_ ? 1u : 0u; }  // showProgress argument
  UINT uiMode() const { return active_ ? 1u : 0u; }  // UiMode: progress only
  HWND owner() const { return owner_; }
  // After the operation: a signal means no output, even if the work had finished.
  void ThrowIfCancelled() const;

 private:
  bool active_ = false;
  HWND owner_ = nullptr;
  std::string label_;
};

// The observer of decoding, encoding and writing: draws "LABEL PHASE [###  ] N%"
// when `draw`, and asks the work to stop once a signal has arrived.
class TerminalIoObserver : public IoObserver {
 public:
  TerminalIoObserver(std::string label, bool draw) : label_(std::move(label)), draw_(draw) {}
  ~TerminalIoObserver() override;
  bool Progress(std::string_view phase, double fraction) override;

 private:
  std::string label_;
  bool draw_;
  std::string shownPhase_;
  int shownPercent_ = -1;
};

// Draws one bar line on stderr ("\r" first, no newline).
void DrawBar(const std::string& label, int percent, const std::string& note);
void ClearBar();

}  // namespace rastello
