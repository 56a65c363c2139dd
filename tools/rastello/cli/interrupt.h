// SIGINT, SIGTERM and SIGHUP turned into an orderly stop: the first signal is
// recorded (and passed to the library as a Cancel for a running progress dialog),
// and the tool stops at its next check, removes its temporary files and exits
// 128 + the signal number. A second signal removes the registered temporary files
// at once and exits from the handler, unless outputs are being put in place
// (CommitSection), which it waits for.
#pragma once

#include <stdexcept>

namespace rastello {

// The signal numbers the tool reports, the same on every system (a Windows
// console's Ctrl-C counts as SIGINT, its closing as SIGHUP).
inline constexpr int kSignalHangup = 1;
inline constexpr int kSignalInterrupt = 2;
inline constexpr int kSignalTerminate = 15;
// "Interrupt", "Terminated", "Hangup".
const char* SignalName(int signal);

// Installs the handlers (once; later calls do nothing).
void InstallSignalHandlers();
// Called by the system's handler for each signal: the first is recorded and
// passed on to the cancel requester; a second removes the registered temporary
// files at once and exits. Safe in a signal handler.
void OnInterrupt(int signal);
// Ends the process at once with `code` (safe in a signal handler).
[[noreturn]] void ExitNow(int code);
// What asks a running library operation to stop (its progress dialog's Cancel);
// called from the signal handler, so it must be async-signal-safe.
using CancelRequester = void (*)();
void SetCancelRequester(CancelRequester requester);
// The signal received so far, or 0.
int PendingSignal();
// The exit code for a run stopped by `signal` (130 for SIGINT, 143 for SIGTERM, 129 for SIGHUP).
inline int ExitCodeForSignal(int signal) { return 128 + signal; }

// Thrown where the tool notices a pending signal.
struct InterruptedBySignal : std::runtime_error {
  explicit InterruptedBySignal(int sig) : std::runtime_error("interrupted"), signal(sig) {}
  int signal;
};
// Throws InterruptedBySignal when a signal is pending.
void ThrowIfSignalled();

// Putting finished outputs in place. A commit starts only while no signal is
// pending (else InterruptedBySignal), and a signal that arrives during it is held
// until it ends: every signal is either before a commit (the outputs stay
// untouched) or after it (they are complete). For a single-file run the commit
// is its last step, so once it has succeeded a signal no longer stops the run: the
// first is ignored and a second ends the process at once with exit 0.
class CommitSection {
 public:
  CommitSection();  // throws InterruptedBySignal
  CommitSection(const CommitSection&) = delete;
  CommitSection& operator=(const CommitSection&) = delete;
  ~CommitSection();
  // Every output of the section is in place.
  void Succeeded() { succeeded_ = true; }

 private:
  bool succeeded_ = false;
};
// Set for a single-file run: its successful commit ends the run's work.
void SetCommitEndsRun(bool endsRun);
// True while some thread is inside a CommitSection.
bool CommitInProgress();

// Temporary files that a second signal removes from the handler itself.
// Returns a slot (or -1 when every slot is taken: the file is then removed only
// by the orderly path).
int RegisterTemporaryFile(const char* path);
void UnregisterTemporaryFile(int slot);

}  // namespace rastello
