// The registered handler of the load and thread notifications, shared by both
// backends. The frame registers it from a static constructor that runs before
// the backend's first notification; the pointer is constant-initialised, so it
// is null, not garbage, before then.
#include <atomic>

#include "platform/os.h"

namespace rx::os {

namespace {
std::atomic<NotificationHandler> g_handler{nullptr};
}  // namespace

void SetNotificationHandler(NotificationHandler handler) {
  g_handler.store(handler, std::memory_order_release);
}

int Notify(Module instance, uint32_t reason, void* reserved) {
  const NotificationHandler handler = g_handler.load(std::memory_order_acquire);
  return handler != nullptr ? handler(instance, reason, reserved) : 1;
}

}  // namespace rx::os
