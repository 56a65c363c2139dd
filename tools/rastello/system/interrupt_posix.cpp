// SIGINT, SIGTERM and SIGHUP, delivered to the tool's interrupt handling. The
// library's progress dialog hears of the first signal as a Cancel (a lock-free
// request, safe in a signal handler).
#include <signal.h>
#include <unistd.h>

#include <cstring>

#include "cli/interrupt.h"
#include "rastellox/rastellox.h"

static_assert(SIGHUP == rastello::kSignalHangup && SIGINT == rastello::kSignalInterrupt &&
                  SIGTERM == rastello::kSignalTerminate,
              "the tool reports the system's own signal numbers");

namespace rastello {

namespace {

void CancelDialog() { RxRequestCancel(); }

void OnSignal(int sig) { OnInterrupt(sig); }

}  // namespace

void InstallSignalHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  SetCancelRequester(CancelDialog);
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &action, nullptr);
}

void ExitNow(int code) { _exit(code); }

}  // namespace rastello
