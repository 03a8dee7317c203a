#include "platform/free_memory.h"

#include <dlfcn.h>
#include <malloc.h>

#include <cstddef>

namespace vt::platform {

void release_free_memory() {
  // jemalloc is linked by the executables only (tests and sanitizer builds
  // run on the C library's allocator), so it is looked up, not linked.
  using Mallctl = int (*)(const char*, void*, std::size_t*, void*, std::size_t);
  static const auto mallctl = reinterpret_cast<Mallctl>(dlsym(RTLD_DEFAULT, "mallctl"));
  if (mallctl != nullptr) {
    // 4096 is MALLCTL_ARENAS_ALL: every arena.
    mallctl("arena.4096.purge", nullptr, nullptr, nullptr, 0);
    return;
  }
  malloc_trim(0);
}

}  // namespace vt::platform
