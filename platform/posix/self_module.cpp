#include "platform/posix/self_module.h"

#include <dlfcn.h>
#include <link.h>

namespace rx::os::posix {

namespace {

// Any address inside this object identifies it to the loader.
const char kAnchor = 0;

struct Search {
  const void* wanted;
  bool found;
};

// Runs with the loader's list lock held, so the list of objects cannot change
// while it is walked.
int WalkLoadedObjects(dl_phdr_info*, size_t, void* data) {
  auto* search = static_cast<Search*>(data);
  for (const link_map* map = _r_debug.r_map; map != nullptr; map = map->l_next) {
    if (map == search->wanted) {
      search->found = true;
      break;
    }
  }
  return 1;  // one walk is enough
}

}  // namespace

Module SelfModule() {
  static const Module self = [] {
    Dl_info info;
    link_map* map = nullptr;
    if (dladdr1(&kAnchor, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0) {
      return Module{nullptr};
    }
    return static_cast<Module>(map);
  }();
  return self;
}

bool IsLoadedModule(Module module) {
  if (module == nullptr) return false;
  Search search{module, false};
  dl_iterate_phdr(WalkLoadedObjects, &search);
  return search.found;
}

}  // namespace rx::os::posix
