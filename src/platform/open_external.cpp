/*
 * Accepts an address by its scheme, passes it to xdg-open as one argument and leaves a detached
 * thread to collect the ended process.
 */
#include "platform/open_external.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstring>
#include <thread>

extern char** environ;

namespace vt::platform {

bool is_external_address(std::string_view url) {
  constexpr std::string_view kSchemes[] = {"http://", "https://", "mailto:", "tel:"};
  bool known = std::any_of(std::begin(kSchemes), std::end(kSchemes), [&](std::string_view scheme) {
    // Something must follow the scheme: "tel:" alone is refused. This also keeps the comparison
    // below within `url`.
    if (url.size() <= scheme.size()) return false;
    return std::equal(scheme.begin(), scheme.end(), url.begin(),
                      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
  });
  bool has_control = std::any_of(url.begin(), url.end(), [](char c) {
    // The cast keeps UTF-8 bytes from 0x80 up from counting as negative, and so as controls.
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
  });
  return known && !has_control;
}

Result<void> open_external_address(const std::string& url) {
  if (!is_external_address(url)) return fail("Only http, https, mailto and tel addresses are opened");
  std::string program = "xdg-open";
  std::string argument = url;
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
  if (rc != 0) return fail(std::string("Failed to start xdg-open: ") + std::strerror(rc));
  // Without this wait the ended child would stay a zombie. Its exit status is dropped.
  std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
  return {};
}

}  // namespace vt::platform
