// Where the parameter dialog provider is looked for first: beside this library.
#pragma once

#include <cstdint>
#include <string_view>

namespace rx {

// The longest path, terminator included, that module lookup deals in.
inline constexpr uint32_t kMaxPathUnits = 260;

// Writes into `out` the path of `fileName` in the directory of `modulePath`: the
// text from the path's last separator ('/' or '\\', whichever comes last) on
// becomes that separator and the file name. False, leaving `out` undefined, when
// the path has no separator or the result and its terminator do not fit.
bool SiblingPath(std::u16string_view modulePath, std::u16string_view fileName,
                 char16_t (&out)[kMaxPathUnits]);

}  // namespace rx
