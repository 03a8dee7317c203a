// A shared library opened the first time a feature needs it.
//
// The executables do not link the libraries behind outbound HTTP (libcurl),
// the keyring (libsecret) and update packages (libarchive): together they
// pull in some forty more libraries, whose loading and relocation made every
// start (a scripted `invoke`, the page's server) several times slower than
// the work it came for. Each feature opens its library here on first use and
// reads the entry points it calls; a library that cannot be opened fails that
// feature with a clear text and leaves the rest of the program working.
#pragma once

#include <dlfcn.h>

#include <string>

namespace vt::platform {

class OnDemandLibrary {
 public:
  // Opens `soname` (e.g. "libcurl.so.4"). It stays open for the life of the
  // process, as the entry points read from it do.
  explicit OnDemandLibrary(const char* soname);
  OnDemandLibrary(const OnDemandLibrary&) = delete;
  OnDemandLibrary& operator=(const OnDemandLibrary&) = delete;

  // Reads the entry point `name` into `fn`; a missing one is remembered as
  // the library's error.
  template <class F>
  void bind(F*& fn, const char* name) {
    fn = nullptr;
    if (handle_ == nullptr) return;
    if (void* symbol = ::dlsym(handle_, name)) {
      fn = reinterpret_cast<F*>(symbol);
    } else if (error_.empty()) {
      error_ = std::string(soname_) + " has no " + name;
    }
  }

  // Whether the library opened and every entry point bound so far was found.
  bool usable() const { return handle_ != nullptr && error_.empty(); }
  // Why it is not usable, as a text for the user: "libcurl.so.4 cannot be
  // loaded: ...".
  const std::string& error() const { return error_; }

 private:
  const char* soname_;
  void* handle_ = nullptr;
  std::string error_;
};

}  // namespace vt::platform
