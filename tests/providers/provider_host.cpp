/*
 * Holds one script per thread and process-wide load counters, which a provider reaches through the
 * two exported C functions and the tests through the rxtest ones.
 */
#include "provider_host.h"

#include <dlfcn.h>

#include <atomic>
#include <cstring>

namespace {

thread_local RxProviderScript script;
std::atomic<int> loadedNow{0};
std::atomic<int> loadsEver{0};

}  // namespace

// Found by the provider at load time; the program must export them (-rdynamic).
extern "C" __attribute__((visibility("default"))) RxProviderScript* RxTestProviderScript(void) {
  return &script;
}

extern "C" __attribute__((visibility("default"))) void RxTestProviderLoaded(int delta) {
  loadedNow += delta;
  if (delta > 0) ++loadsEver;
}

namespace rxtest {

RxProviderScript& ProviderScript() { return script; }

void ResetProviderScript(int result) {
  std::memset(&script, 0, sizeof script);
  for (int& r : script.result) r = result;
}

int ProvidersLoaded() { return loadedNow.load(); }
int ProviderLoads() { return loadsEver.load(); }

bool ProviderStillMapped(const char* nameOrPath) {
  // RTLD_NOLOAD never maps the file, yet a hit still takes a reference, so it is closed again or
  // the probe itself would keep the provider loaded.
  void* handle = dlopen(nameOrPath, RTLD_LAZY | RTLD_NOLOAD);
  if (handle != nullptr) dlclose(handle);
  return handle != nullptr;
}

}  // namespace rxtest
