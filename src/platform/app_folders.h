// The application's own per-user folder, named by its identifier inside the
// user's data folder: $XDG_DATA_HOME/com.voltaryne.desktop, else
// ~/.local/share/com.voltaryne.desktop. The log, the notebooks and the user
// settings live there.
#pragma once

#include <filesystem>
#include <string_view>

#include "foundation/result.h"

namespace vt::platform {

inline constexpr std::string_view kAppIdentifier = "com.voltaryne.desktop";

// The folder (neither created nor checked); the error says why none can be named.
Result<std::filesystem::path> app_data_folder();

}  // namespace vt::platform
