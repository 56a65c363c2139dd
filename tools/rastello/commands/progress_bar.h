// Progress for long operations: a terminal progress bar on stderr, drawn through
// the library's own progress dialog protocol, with Ctrl-C turned into the
// dialog's Cancel so that the operation stops cleanly and nothing is written.
#pragma once

#include <string>

#include "commands/common.h"

namespace rastello {

class ProgressSession {
 public:
  ProgressSession(const Context& context, std::string label);
  ProgressSession(const ProgressSession&) = delete;
  ProgressSession& operator=(const ProgressSession&) = delete;
  ~ProgressSession();

  UINT wanted() const { return active_ ? 1u : 0u; }   // showProgress argument
  UINT uiMode() const { return active_ ? 1u : 0u; }   // UiMode: progress only
  HWND owner() const { return owner_; }
  bool cancelled() const;
  // After the operation: a Ctrl-C means no output, even if the work had finished.
  void ThrowIfCancelled() const;

 private:
  bool active_ = false;
  HWND owner_ = nullptr;
  std::string label_;
};

}  // namespace rastello
