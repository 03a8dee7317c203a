// Finding the marimo program on the user's machine; it is not shipped with
// the application. The places, in order, first hit wins:
//
//   1. $VOLTARYNE_SOURCE_DIR/venv/bin/marimo, when the application runs from
//      its source tree with that variable set;
//   2. "marimo" on the PATH (searched here, in-process);
//   3. venv/bin, .venv/bin and env/bin under the current folder, then under
//      its parent;
//   4. ~/.local/bin/marimo (pip's and pipx's place for one user),
//      /usr/local/bin/marimo and /usr/bin/marimo.
//
// Each candidate must be an executable file. Progress lines go to standard output.
#pragma once

#include <filesystem>

#include "foundation/result.h"

namespace vt::marimo_service {

// The path of the program to start, or the error text.
Result<std::filesystem::path> find_marimo_executable();

}  // namespace vt::marimo_service
