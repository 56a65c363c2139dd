// The test program's side of the scripted provider: the script each thread's
// calls follow, and the count of provider files loaded.
#pragma once

#include "provider_script.h"

namespace rxtest {

// The calling thread's script.
RxProviderScript& ProviderScript();
// Clears the script: every entry answers `result` and writes nothing.
void ResetProviderScript(int result = 1);
// Provider files loaded now (each load counted once, however many references).
int ProvidersLoaded();
// Loads ever made.
int ProviderLoads();
// Whether the loader still holds a provider file by that name or path.
bool ProviderStillMapped(const char* nameOrPath = "libPanelkitx.so");

}  // namespace rxtest
