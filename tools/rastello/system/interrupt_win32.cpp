// Ctrl-C, Ctrl-Break and the console closing, delivered to the tool's interrupt
// handling as the signals they stand for elsewhere (SIGINT, and SIGHUP for a
// closing console), so that the exit codes and messages are the same.
#include <windows.h>

#include "cli/interrupt.h"

namespace rastello {

namespace {

BOOL WINAPI OnConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      OnInterrupt(kSignalInterrupt);
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      // The system ends the process when this returns: no time for an orderly
      // stop, so the temporary files go now.
      OnInterrupt(kSignalHangup);
      OnInterrupt(kSignalHangup);
      // Outputs being renamed into place: the commit ends the process when done.
      for (int waited = 0; waited < 2000 && CommitInProgress(); ++waited) Sleep(1);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

void InstallSignalHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

void ExitNow(int code) { ExitProcess(static_cast<UINT>(code)); }

}  // namespace rastello
