// Thread-local storage over pthread keys, and the thread-exit notification.
//
// Windows tells a library when each thread ends (DLL_THREAD_DETACH), with the
// thread's storage still readable. Here a key's destructor stands in for it: a
// thread that holds a value under any index gets the library's detach handler run
// at its exit, with every value readable during the call, exactly once.
#include <pthread.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <utility>

#include "platform/os.h"
#include "platform/posix/self_module.h"

namespace rx::os {

namespace {

// Indexes are slots of this table, never raw keys, so a bad index is detected
// rather than passed to pthread. The library needs one; hosts have their own TLS.
constexpr uint32_t kSlotCount = 64;

struct Slot {
  std::atomic<bool> used{false};
  pthread_key_t key{};
};

Slot g_slots[kSlotCount];
std::mutex g_slotMutex;

void NotifyThreadExit(uint32_t slot, void* value) {
  // The system clears the value before calling the destructor; the handler must
  // still find it there.
  pthread_setspecific(g_slots[slot].key, value);
  Notify(posix::SelfModule(), kThreadDetach, nullptr);
  // The handler does not clear what it freed. Clearing every index here makes this
  // the thread's only notification; a value stored again by a later destructor
  // brings another one.
  for (const Slot& s : g_slots) {
    if (s.used.load(std::memory_order_acquire)) pthread_setspecific(s.key, nullptr);
  }
}

// A destructor per slot, since pthread tells a destructor the value but not its key.
template <uint32_t kSlot>
void OnThreadExit(void* value) {
  NotifyThreadExit(kSlot, value);
}

template <size_t... kSlots>
constexpr std::array<void (*)(void*), sizeof...(kSlots)> MakeExitHooks(
    std::index_sequence<kSlots...>) {
  return {&OnThreadExit<static_cast<uint32_t>(kSlots)>...};
}

constexpr auto kExitHooks = MakeExitHooks(std::make_index_sequence<kSlotCount>{});

const Slot* UsedSlot(uint32_t index) {
  if (index >= kSlotCount || !g_slots[index].used.load(std::memory_order_acquire)) {
    return nullptr;
  }
  return &g_slots[index];
}

}  // namespace

uint32_t TlsAlloc() {
  std::lock_guard<std::mutex> guard(g_slotMutex);
  for (uint32_t i = 0; i < kSlotCount; ++i) {
    Slot& slot = g_slots[i];
    if (slot.used.load(std::memory_order_relaxed)) continue;
    if (pthread_key_create(&slot.key, kExitHooks[i]) != 0) return kTlsOutOfIndexes;
    slot.used.store(true, std::memory_order_release);
    return i;
  }
  return kTlsOutOfIndexes;
}

void* TlsGetValue(uint32_t index) {
  const Slot* slot = UsedSlot(index);
  return slot ? pthread_getspecific(slot->key) : nullptr;
}

bool TlsSetValue(uint32_t index, void* value) {
  const Slot* slot = UsedSlot(index);
  return slot && pthread_setspecific(slot->key, value) == 0;
}

bool TlsFree(uint32_t index) {
  std::lock_guard<std::mutex> guard(g_slotMutex);
  if (index >= kSlotCount || !g_slots[index].used.load(std::memory_order_relaxed)) return false;
  g_slots[index].used.store(false, std::memory_order_release);
  return pthread_key_delete(g_slots[index].key) == 0;
}

}  // namespace rx::os
