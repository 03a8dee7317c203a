#include "files/write_places.h"

#include <algorithm>
#include <string>

#include "platform/app_folders.h"
#include "platform/file_queries.h"
#include "platform/path_text.h"

namespace vt::files {

namespace fs = std::filesystem;

namespace {

// Whether `path` is `folder` or lies below it; both resolved.
bool inside(const fs::path& path, const fs::path& folder) {
  auto [folder_end, path_at] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  return folder_end == folder.end();
}

// The form paths are kept and compared in: resolved when the system can
// resolve them, otherwise as written, tidied.
fs::path comparable(const fs::path& path, bool whole) {
  auto resolved = whole ? platform::resolve_path(path) : platform::resolve_folder_part(path);
  return resolved ? *resolved : path.lexically_normal();
}

}  // namespace

void WritePlaces::allow_file(const fs::path& file) {
  fs::path kept = comparable(file, false);
  std::lock_guard lock(mutex_);
  files_.push_back(std::move(kept));
}

void WritePlaces::allow_folder(const fs::path& folder) {
  fs::path kept = comparable(folder, true);
  std::lock_guard lock(mutex_);
  folders_.push_back(std::move(kept));
}

Result<fs::path> WritePlaces::check(std::string_view text) const {
  TRY(platform::check_path_text(text));
  const fs::path path(text);
  if (!path.is_absolute()) return fail(std::string(text) + " is not an absolute path");
  const fs::path target = TRY(platform::resolve_folder_part(path));
  {
    std::lock_guard lock(mutex_);
    if (std::find(files_.begin(), files_.end(), target) != files_.end()) return target;
    for (const auto& folder : folders_)
      if (inside(target.parent_path(), folder)) return target;
  }
  if (auto own = platform::app_data_folder(); own && inside(target.parent_path(), comparable(*own, true)))
    return target;
  return fail(std::string(text) +
              " was not chosen in a save or folder dialog, and is not in the application's data folder");
}

Result<WritePlaces::Opened> WritePlaces::open(std::string_view text) const {
  const fs::path target = TRY(check(text));
  // The resolved folder has no links on its way: one that is there now was
  // put there since the check.
  return Opened{TRY(platform::HeldFolder::open(target.parent_path())), target.filename().string()};
}

}  // namespace vt::files
