// The library's handler of the system's load and unload notifications. The
// platform backend delivers them: on Windows the DLL entry point forwards here;
// elsewhere the backend calls it when the library is loaded and unloaded and when
// a thread that holds a record exits.
#pragma once

#include <cstdint>

#include "platform/os.h"

namespace rx {

inline constexpr uint32_t kProcessDetach = os::kProcessDetach;
inline constexpr uint32_t kProcessAttach = os::kProcessAttach;
inline constexpr uint32_t kThreadAttach = os::kThreadAttach;
inline constexpr uint32_t kThreadDetach = os::kThreadDetach;

// Returns TRUE (1) or FALSE (0) as the entry point of a Windows DLL would. It is
// the platform's registered notification handler (see entry.cpp).
int DllMain(os::Module instance, uint32_t reason, void* reserved);

}  // namespace rx
