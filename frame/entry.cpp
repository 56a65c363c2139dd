// The library's lifetime frame: load, unload and thread notifications, and one
// zero-filled ThreadContext per thread kept under a thread-local storage index.
#include "frame/entry.h"

#include <cstdint>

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

// Gives the calling thread its zero-filled record. No operation may run without
// one, so a thread that cannot have one is ended.
void AttachThread() {
  void* record = os::GlobalAlloc(os::kGptr, sizeof(ThreadContext));
  if (record == nullptr) os::ExitThread(0);
  if (!os::TlsSetValue(g_tlsIndex, record)) {
    os::GlobalFree(record);
    os::ExitThread(0);
  }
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
      AttachThread();  // the loading thread gets its record at once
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
  // A thread that existed before the library was loaded had no attach notification.
  AttachThread();
  return *StoredContext();
}

os::Module ModuleInstance() { return g_instance; }

}  // namespace rx

extern "C" RX_API DWORD RX_CALL GetLastColorConvertError(void) {
  return rx::CurrentThreadContext().lastColorError;
}
