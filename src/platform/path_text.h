// Paths that arrive as text (from the page, a command line, a stored
// setting). The system's file calls take a path up to its first NUL
// character, so a path holding one would quietly name another file than the
// one given: such a path is refused wherever paths come in.
#pragma once

#include <string_view>

#include "foundation/result.h"

namespace vt::platform {

// Fails with "the path contains a NUL character" for such a path.
Result<void> check_path_text(std::string_view path);

// A path a background process writes to must be a full one: a relative path
// would land in the process's working folder, which the user never chose.
// Fails with "PATH is a relative path: give the full path, from the root
// folder".
Result<void> check_full_path(std::string_view path);

}  // namespace vt::platform
