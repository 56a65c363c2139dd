// What happens when the tool is asked to stop, the same on every system; the
// system's own notice (a signal, a console event) arrives through OnInterrupt
// (system/interrupt_*.cpp).
#include "cli/interrupt.h"

#include <atomic>
#include <cstring>

#include "system/file_system.h"

namespace rastello {

namespace {

std::atomic<int> pending{0};
std::atomic<CancelRequester> cancel_requester{nullptr};

// Fixed slots of fixed size, so that the handler reads them without allocating.
constexpr int kSlots = 256;
constexpr size_t kPathBytes = 4096;
struct Slot {
  std::atomic<bool> used{false};  // claimed by a thread
  std::atomic<bool> ready{false};  // path complete; the handler may remove it
  char path[kPathBytes];
};
Slot slots[kSlots];

void RemoveRegisteredFiles() {
  for (auto& s : slots)
    if (s.ready.load()) sys::RemoveFileNow(s.path);
}

}  // namespace

void OnInterrupt(int signal) {
  int expected = 0;
  if (pending.compare_exchange_strong(expected, signal)) {
    if (CancelRequester cancel = cancel_requester.load()) cancel();  // the progress dialog's Cancel
    return;
  }
  RemoveRegisteredFiles();
  ExitNow(ExitCodeForSignal(pending.load()));
}

void SetCancelRequester(CancelRequester requester) { cancel_requester.store(requester); }

const char* SignalName(int signal) {
  switch (signal) {
    case kSignalHangup: return "Hangup";
    case kSignalInterrupt: return "Interrupt";
    case kSignalTerminate: return "Terminated";
    default: return "Signal";
  }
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
