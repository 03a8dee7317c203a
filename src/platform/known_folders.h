// Per-user folders, from the XDG base directories.
#pragma once

#include <filesystem>
#include <optional>

namespace vt::platform {

// $XDG_DATA_HOME when set to an absolute path, else $HOME/.local/share;
// none when neither can be determined.
std::optional<std::filesystem::path> data_home();

}  // namespace vt::platform
