/*
 * Opens the library on construction and keeps a failure as text, leaving the handle null for
 * `usable` to report.
 */
#include "platform/on_demand_library.h"

namespace vt::platform {

OnDemandLibrary::OnDemandLibrary(const char* soname) : soname_(soname) {
  handle_ = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* why = ::dlerror();
    error_ = std::string(soname) + " cannot be loaded: " + (why != nullptr ? why : "unknown error");
  }
}

}  // namespace vt::platform
