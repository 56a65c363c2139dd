// Asking the sibling dialog library (the parameter dialog provider) for an
// operation's parameters: find the provider next to this library, look up the
// operation's entry, call it, and release the provider on every path.
#pragma once

#include <cstdint>

#include "frame/thread_context.h"
#include "platform/os.h"

namespace rx {

enum class DialogOutcome {
  kConfirmed,    // the entry returned non-zero: go on with the values it left
  kCancelled,    // the entry returned 0: the operation stops and returns null
  kUnavailable,  // no provider or no such entry: lastColorError = 7, go on
};

// Loads the provider and looks up `entry`; unloads it on destruction.
class ParameterDialogProvider {
 public:
  explicit ParameterDialogProvider(const char* entry);
  ParameterDialogProvider(const ParameterDialogProvider&) = delete;
  ParameterDialogProvider& operator=(const ParameterDialogProvider&) = delete;
  ~ParameterDialogProvider();
  os::Proc entry() const { return entry_; }

 private:
  os::Module module_ = nullptr;
  os::Proc entry_ = nullptr;
};

// Calls the provider's `entry`, a function of type Fn, with `args`. When the
// entry cannot be found sets ctx.lastColorError to 7. The provider is released
// before this returns.
template <class Fn, class... Args>
DialogOutcome CallParameterDialog(ThreadContext& ctx, const char* entry, Args... args) {
  ParameterDialogProvider provider(entry);
  if (provider.entry() == nullptr) {
    ctx.lastColorError = 7;
    return DialogOutcome::kUnavailable;
  }
  auto fn = reinterpret_cast<Fn>(provider.entry());
  return fn(args...) != 0 ? DialogOutcome::kConfirmed : DialogOutcome::kCancelled;
}

}  // namespace rx
