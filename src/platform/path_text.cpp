/*
 * Judges path text without touching the file system; an empty path passes the NUL check but fails
 * the full-path check.
 */
#include "platform/path_text.h"

#include <fmt/format.h>

namespace vt::platform {

Result<void> check_path_text(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) return fail("the path contains a NUL character");
  return {};
}

Result<void> check_full_path(std::string_view path) {
  if (path.starts_with('/')) return {};
  return fail(fmt::format("{} is a relative path: give the full path, from the root folder", path));
}

}  // namespace vt::platform
