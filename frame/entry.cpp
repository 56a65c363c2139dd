// The library's lifetime frame: load, unload and thread notifications, and one
// zero-filled ThreadContext per thread kept under a thread-local storage index.
#include "frame/entry.h"

#include <cstdint>

#include "frame/export_guard.h"
#include "frame/thread_context.h"
#include "platform/os.h"
#include "rastellox/rastellox.h"

namespace rx {

namespace {

// Set by GetVersion on the old consumer Windows family, whose loader could deliver
// the process notifications more than once; only there do the once-flags matter.
constexpr uint32_t kConsumerFamilyBit = 0x80000000u;

// Module-wide state, written only by the process notifications, which the loader
// serialises.
os::Module g_instance = nullptr;
uint32_t g_tlsIndex = os::kTlsOutOfIndexes;
bool g_attachSeen = false;
bool g_detachSeen = false;

ThreadContext* StoredContext() { return static_cast<ThreadContext*>(os::TlsGetValue(g_tlsIndex)); }

// Gives the calling thread its zero-filled record; false when it cannot have one.
bool AttachThread() {
  void* record = os::GlobalAlloc(os::kGptr, sizeof(ThreadContext));
  if (record == nullptr) return false;
  if (!os::TlsSetValue(g_tlsIndex, record)) {
    os::GlobalFree(record);
    return false;
  }
  return true;
}

// Frees the calling thread's record; its slot keeps the stale value, which no one
// reads again on a thread that is ending.
void DetachThread() {
  if (void* record = os::TlsGetValue(g_tlsIndex)) os::GlobalFree(record);
}

}  // namespace

int DllMain(os::Module instance, uint32_t reason, void* /*reserved*/) {
  const bool consumerFamily = (os::GetVersion() & kConsumerFamilyBit) != 0;
  switch (reason) {
    case kProcessAttach:
      if (consumerFamily && g_attachSeen) return 0;
      g_attachSeen = true;
      g_instance = instance;
      g_tlsIndex = os::TlsAlloc();
      if (g_tlsIndex == os::kTlsOutOfIndexes) return 0;
      // The loading thread gets its record at once. A thread whose record cannot
      // be made here is not ended inside the notification: the loader holds its
      // lock while it runs, and a thread ended there leaves it held, so that no
      // thread could start and no module load in the process again. Such a thread
      // gets its record, or is ended, on its first call (CurrentThreadContext).
      AttachThread();
      return 1;
    case kThreadAttach:
      AttachThread();
      return 1;
    case kThreadDetach:
      DetachThread();
      return 1;
    case kProcessDetach:
      if (consumerFamily && g_detachSeen) return 0;
      g_detachSeen = true;
      DetachThread();  // only the detaching thread's record
      os::TlsFree(g_tlsIndex);
      return 1;
    default:
      return 0;
  }
}

ThreadContext& CurrentThreadContext() {
  if (ThreadContext* context = StoredContext()) return *context;
  // A thread that existed before the library was loaded had no attach
  // notification (or its record could not be made then). No operation runs
  // without a record, so a thread that cannot have one is ended.
  if (!AttachThread()) os::ExitThread(0);
  return *StoredContext();
}

os::Module ModuleInstance() { return g_instance; }

namespace {

// Registered before the platform delivers its first notification: the POSIX
// backend's load notification runs at priority 102, and on Windows the run time
// runs the constructors before it calls the DLL entry point.
__attribute__((constructor(101))) void RegisterNotificationHandler() {
  os::SetNotificationHandler(&DllMain);
}

}  // namespace

}  // namespace rx

extern "C" RX_API DWORD RX_CALL GetLastColorConvertError(void) {
  return rx::GuardPlainExport(DWORD{0},
                              [] { return DWORD{rx::CurrentThreadContext().lastColorError}; });
}
