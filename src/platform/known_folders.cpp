/*
 * Finds per-user folders from environment variables, the password database and user-dirs.dirs. The
 * home folder is the base for the rest: it backs the XDG fallbacks and stands in for $HOME in
 * user-dirs.dirs lines. user_dir settles the home and config folders first, then reads the file
 * whole and passes its text to parse_user_dir, which reads no disk itself.
 */
#include "platform/known_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace vt::platform {

namespace {

// A relative value counts as unset: XDG_CACHE_HOME=cache yields $HOME/.cache, not a folder under
// the working directory.
std::optional<std::filesystem::path> xdg_or_home(const char* variable, const char* below_home) {
  if (const char* xdg = std::getenv(variable); xdg != nullptr && xdg[0] == '/') return std::filesystem::path(xdg);
  auto home = home_dir();
  if (!home) return std::nullopt;
  return *home / below_home;
}

}  // namespace

std::optional<std::filesystem::path> home_dir() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] == '\0') {
    if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) home = pw->pw_dir;
  }
  // Also catches an empty folder from the password entry. That entry's text belongs to the C
  // library, so the path below copies it.
  if (home == nullptr || home[0] == '\0') return std::nullopt;
  return std::filesystem::path(home);
}

std::optional<std::filesystem::path> data_home() { return xdg_or_home("XDG_DATA_HOME", ".local/share"); }

std::optional<std::filesystem::path> cache_home() { return xdg_or_home("XDG_CACHE_HOME", ".cache"); }

std::optional<std::filesystem::path> config_home() { return xdg_or_home("XDG_CONFIG_HOME", ".config"); }

// Goes line by line; a later valid line for the key overrides an earlier one, and lines of another
// form are skipped without an error.
std::optional<std::filesystem::path> parse_user_dir(std::string_view text, std::string_view key,
                                                    const std::filesystem::path& home) {
  std::optional<std::filesystem::path> found;
  while (!text.empty()) {
    auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (!line.starts_with(key) || line.substr(key.size(), 2) != "=\"") continue;
    std::string_view value = line.substr(key.size() + 2);
    auto close = value.find('"');
    if (close == std::string_view::npos) continue;
    value = value.substr(0, close);
    std::filesystem::path path;
    if (value.starts_with("$HOME")) {
      std::string_view rest = value.substr(5);
      // Accepts $HOME and $HOME/x but not $HOMEwork, which merely begins alike.
      if (!rest.empty() && rest.front() != '/') continue;
      while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
      if (rest.empty()) {  // the home folder itself means "no such folder"
        found.reset();
        continue;
      }
      // The leading slashes had to go first: joining home with "/Downloads" would drop home
      // altogether.
      path = home / rest;
    } else if (value.starts_with("/")) {
      path = value;
    } else {
      continue;
    }
    found = path;
  }
  return found;
}

std::optional<std::filesystem::path> user_dir(UserDir which) {
  auto home = home_dir();
  auto config = config_home();
  if (!home || !config) return std::nullopt;
  // A file that cannot be opened reads as empty text, so the answer is then none.
  std::ifstream in(*config / "user-dirs.dirs");
  std::string text(std::istreambuf_iterator<char>(in), {});
  std::string_view key = which == UserDir::Download  ? "XDG_DOWNLOAD_DIR"
                         : which == UserDir::Desktop ? "XDG_DESKTOP_DIR"
                                                     : "XDG_DOCUMENTS_DIR";
  return parse_user_dir(text, key, *home);
}

}  // namespace vt::platform
