// What the unload notification releases after the library's own detach handling:
// the backend's handle tables, when nothing they track is left.
#pragma once

namespace rx::os::posix {

void ReleaseBlockRegistryIfEmpty();
void ReleaseFileTableIfEmpty();

}  // namespace rx::os::posix
