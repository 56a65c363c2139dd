// SIGINT, SIGTERM and SIGHUP turned into an orderly stop: the first signal is
// recorded (and passed to the library as a Cancel for a running progress dialog),
// and the tool stops at its next check, removes its temporary files and exits
// 128 + the signal number. A second signal removes the registered temporary files
// at once and exits from the handler.
#pragma once

#include <stdexcept>

namespace rastello {

// Installs the handlers (once; later calls do nothing).
void InstallSignalHandlers();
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

// Temporary files that a second signal removes from the handler itself.
// Returns a slot (or -1 when every slot is taken: the file is then removed only
// by the orderly path).
int RegisterTemporaryFile(const char* path);
void UnregisterTemporaryFile(int slot);

}  // namespace rastello
