// The seven parameter dialog entries, each called through CallParameterDialog as
// its operation calls it, with pointers into one set of the caller's values.
#pragma once

#include <string>
#include <vector>

#include "frame/parameter_dialog.h"
#include "provider_script.h"

namespace rxtest {

struct EntryCall {
  int entry;  // RX_ENTRY_...
  const char* name;
  rx::DialogOutcome (*call)(rx::ThreadContext& ctx, RxProviderValues& caller);
};
const std::vector<EntryCall>& EntryCalls();

// The fields entry `entry` takes, as text, so that a comparison shows what differs.
std::string EntryFields(int entry, const RxProviderValues& values);
// Distinctive values a caller starts with, and other values a dialog writes (the
// arguments passed by value are the same in both, as a dialog cannot change them).
RxProviderValues CallerValues();
RxProviderValues DialogValues();

}  // namespace rxtest
