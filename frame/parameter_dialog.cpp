// Finding the parameter dialog provider: beside this library's own file first,
// then by its plain name wherever the system's loader looks.
#include "frame/parameter_dialog.h"

#include <string_view>

#include "frame/parameter_dialog_path.h"

namespace rx {

ParameterDialogProvider::ParameterDialogProvider(const char* entry) {
  // A null handle (the library's objects linked into a program) gives the
  // program's own path.
  os::Module self = os::GetModuleHandleW(os::LibraryFileName());
  char16_t modulePath[kMaxPathUnits] = {};
  const uint32_t units = os::GetModuleFileNameW(self, modulePath, kMaxPathUnits);
  char16_t sibling[kMaxPathUnits];
  // A path that filled the whole buffer was cut short, so its directory is
  // unknown: only the plain name is tried then.
  if (units > 0 && units < kMaxPathUnits &&
      SiblingPath(std::u16string_view(modulePath, units), os::ProviderFileName(), sibling)) {
    module_ = os::LoadLibraryW(sibling);
  }
  if (module_ == nullptr) module_ = os::LoadLibraryW(os::ProviderFileName());
  if (module_ != nullptr) entry_ = os::GetProcAddress(module_, entry);
}

ParameterDialogProvider::~ParameterDialogProvider() {
  if (module_ != nullptr) os::FreeLibrary(module_);
}

}  // namespace rx
