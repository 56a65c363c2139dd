// What happens when the tool is asked to stop, the same on every system; the
// system's own notice (a signal, a console event) arrives through OnInterrupt
// (system/interrupt_*.cpp).
#include "cli/interrupt.h"

#include <atomic>
#include <cstdint>
#include <cstring>

#include "system/file_system.h"

namespace rastello {

namespace {

// One word, so that the handler and a commit see each other's changes in one
// order: the first signal's number (bits 0-7), a second signal held during a
// commit, the run's work being over, and the number of commits under way.
constexpr uint32_t kSignalMask = 0xFF;
constexpr uint32_t kHeldSecondSignal = 1u << 8;
constexpr uint32_t kRunComplete = 1u << 9;
constexpr uint32_t kOneCommit = 1u << 16;
std::atomic<uint32_t> state{0};
std::atomic<bool> commit_ends_run{false};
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
  uint32_t s = state.load();
  for (;;) {
    if ((s & kSignalMask) == 0) {
      if (!state.compare_exchange_weak(s, s | (uint32_t(signal) & kSignalMask))) continue;
      // Outputs already in place (or being put there) are not undone: no Cancel.
      if (s & (kRunComplete | ~(kOneCommit - 1))) return;
      if (CancelRequester cancel = cancel_requester.load()) cancel();  // the progress dialog's Cancel
      return;
    }
    if (s & kRunComplete) ExitNow(0);  // the run's outputs are complete
    if (s >= kOneCommit) {
      // Outputs are being renamed into place: the commit acts on this when it ends.
      if (!state.compare_exchange_weak(s, s | kHeldSecondSignal)) continue;
      return;
    }
    break;
  }
  RemoveRegisteredFiles();
  ExitNow(ExitCodeForSignal(int(s & kSignalMask)));
}

CommitSection::CommitSection() {
  uint32_t s = state.load();
  do {
    if (s & kSignalMask) throw InterruptedBySignal(int(s & kSignalMask));
  } while (!state.compare_exchange_weak(s, s + kOneCommit));
}

CommitSection::~CommitSection() {
  const bool ends = succeeded_ && commit_ends_run.load();
  uint32_t s = state.load();
  uint32_t now;
  do {
    now = (s - kOneCommit) | (ends ? kRunComplete : 0u);
  } while (!state.compare_exchange_weak(s, now));
  if (!(now & kHeldSecondSignal) || now >= kOneCommit) return;
  // A second signal came during the commit: acted on now, as the handler would have.
  if (now & kRunComplete) ExitNow(0);
  RemoveRegisteredFiles();
  ExitNow(ExitCodeForSignal(int(now & kSignalMask)));
}

void SetCommitEndsRun(bool endsRun) { commit_ends_run.store(endsRun); }

bool CommitInProgress() { return state.load() >= kOneCommit; }

void SetCancelRequester(CancelRequester requester) { cancel_requester.store(requester); }

const char* SignalName(int signal) {
  switch (signal) {
    case kSignalHangup: return "Hangup";
    case kSignalInterrupt: return "Interrupt";
    case kSignalTerminate: return "Terminated";
    default: return "Signal";
  }
}

int PendingSignal() { return int(state.load() & kSignalMask); }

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
