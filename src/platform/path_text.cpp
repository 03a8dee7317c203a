#include "platform/path_text.h"

namespace vt::platform {

Result<void> check_path_text(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) return fail("the path contains a NUL character");
  return {};
}

}  // namespace vt::platform
