/*
 * Builds, by text work alone, the path of a file that sits in the same directory as a given
 * module.
 */
#include "frame/parameter_dialog_path.h"

#include <algorithm>

namespace rx {

bool SiblingPath(std::u16string_view modulePath, std::u16string_view fileName,
                 char16_t (&out)[kMaxPathUnits]) {
  const size_t separator = modulePath.find_last_of(u"/\\");
  if (separator == std::u16string_view::npos) return false;
  // The directory with its separator, the name, and the terminator.
  const size_t units = separator + 1 + fileName.size() + 1;
  // Tested before the first copy, so a path that is too long leaves `out` untouched.
  if (units > kMaxPathUnits) return false;
  char16_t* end = std::copy_n(modulePath.begin(), separator + 1, out);
  end = std::copy(fileName.begin(), fileName.end(), end);
  *end = u'\0';
  return true;
}

}  // namespace rx
