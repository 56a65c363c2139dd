#include "cli/interrupt.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#ifndef _WIN32
#include "rastellox/rastellox.h"
#endif

namespace rastello {

namespace {

std::atomic<int> pending{0};

// Fixed slots of fixed size, so that the handler reads them without allocating.
constexpr int kSlots = 256;
constexpr size_t kPathBytes = 4096;
struct Slot {
  std::atomic<bool> used{false};  // claimed by a thread
  std::atomic<bool> ready{false};  // path complete; the handler may unlink it
  char path[kPathBytes];
};
Slot slots[kSlots];

void RemoveRegisteredFiles() {
  for (auto& s : slots)
    if (s.ready.load()) unlink(s.path);
}

void OnSignal(int sig) {
  int expected = 0;
  if (pending.compare_exchange_strong(expected, sig)) {
#ifndef _WIN32
    RxRequestCancel();  // a lock-free store: the progress dialog's Cancel
#endif
    return;
  }
  RemoveRegisteredFiles();
  _exit(ExitCodeForSignal(pending.load()));
}

}  // namespace

void InstallSignalHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &action, nullptr);
}

int PendingSignal() { return pending.load(); }

void ThrowIfSignalled() {
  if (int sig = PendingSignal()) throw InterruptedBySignal(sig);
}

int RegisterTemporaryFile(const char* path) {
  size_t length = std::strlen(path);
  if (length >= kPathBytes) return -1;
  for (int i = 0; i < kSlots; ++i) {
    bool expected = false;
    if (!slots[i].used.compare_exchange_strong(expected, true)) continue;
    std::memcpy(slots[i].path, path, length + 1);
    slots[i].ready.store(true);
    return i;
  }
  return -1;
}

void UnregisterTemporaryFile(int slot) {
  if (slot < 0 || slot >= kSlots) return;
  slots[slot].ready.store(false);
  slots[slot].used.store(false);
}

}  // namespace rastello
