// Per-user folders, from the XDG base directories and the user's
// user-dirs.dirs (downloads, desktop, documents).
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace vt::platform {

// $HOME, else the password entry's home folder; none when neither is known.
std::optional<std::filesystem::path> home_dir();

// $XDG_DATA_HOME when set to an absolute path, else $HOME/.local/share;
// none when neither can be determined.
std::optional<std::filesystem::path> data_home();

// $XDG_CACHE_HOME when absolute, else $HOME/.cache.
std::optional<std::filesystem::path> cache_home();

// $XDG_CONFIG_HOME when absolute, else $HOME/.config.
std::optional<std::filesystem::path> config_home();

enum class UserDir { Download, Desktop, Documents };

// The folder user-dirs.dirs names for `which` ("$HOME/Downloads" style or an
// absolute path); none when it names none, or names the home folder itself.
std::optional<std::filesystem::path> user_dir(UserDir which);

// The reading of one user-dirs.dirs text, for `key` such as "XDG_DOWNLOAD_DIR".
std::optional<std::filesystem::path> parse_user_dir(std::string_view text, std::string_view key,
                                                    const std::filesystem::path& home);

}  // namespace vt::platform
