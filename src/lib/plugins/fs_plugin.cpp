#include "lib/plugins/fs_plugin.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>

#include "foundation/json/record.h"
#include "platform/held_folder.h"
#include "platform/known_folders.h"
#include "platform/path_text.h"

namespace vt {

namespace {

namespace stdfs = std::filesystem;

struct RemoveOptions {
  std::optional<bool> recursive;
};
VT_RECORD(RemoveOptions, recursive)

bool within(const stdfs::path& path, const stdfs::path& root) {
  auto [root_end, path_at] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
  // A trailing separator of the root shows up as an empty last element.
  return root_end == root.end() || (std::next(root_end) == root.end() && root_end->empty());
}

std::string forbidden(std::string_view path) {
  return fmt::format("Path not allowed: {} lies outside the home, downloads, desktop and documents folders", path);
}

std::string a_root(std::string_view path) {
  return fmt::format("Path not allowed: {} is one of the home, downloads, desktop and documents folders or holds one",
                     path);
}

}  // namespace

FsScope::FsScope(std::vector<stdfs::path> roots) {
  for (auto& root : roots) {
    std::error_code ec;
    auto resolved = stdfs::weakly_canonical(root, ec);
    if (!ec && resolved.is_absolute()) roots_.push_back(resolved);
  }
}

FsScope FsScope::user_folders() {
  std::vector<stdfs::path> roots;
  if (auto home = platform::home_dir()) roots.push_back(*home);
  for (auto which : {platform::UserDir::Download, platform::UserDir::Desktop, platform::UserDir::Documents})
    if (auto dir = platform::user_dir(which)) roots.push_back(*dir);
  return FsScope(std::move(roots));
}

Result<stdfs::path> FsScope::resolve(std::string_view text) const {
  if (auto checked = platform::check_path_text(text); !checked)
    return fail(fmt::format("Path not allowed: {}", checked.error()));
  stdfs::path path = stdfs::path(text).lexically_normal();
  if (text.empty() || !path.is_absolute()) return fail(forbidden(text));
  if (!path.has_filename()) path = path.parent_path();
  if (std::any_of(path.begin(), path.end(), [](const stdfs::path& part) { return part == ".."; }))
    return fail(forbidden(text));
  // The folder part is resolved through its links; the last part is the
  // entry itself (a link there is renamed or removed, not followed).
  std::error_code ec;
  stdfs::path parent = stdfs::weakly_canonical(path.parent_path(), ec);
  if (ec) return fail(forbidden(text));
  stdfs::path resolved = path.filename().empty() ? parent : parent / path.filename();
  for (const auto& root : roots_)
    if (within(resolved, root)) return resolved;
  return fail(forbidden(text));
}

Result<stdfs::path> FsScope::resolve_entry(std::string_view text) const {
  stdfs::path entry = TRY(resolve(text));
  // The entry itself, and what it leads to when it is a link.
  std::error_code ec;
  const stdfs::path followed = stdfs::weakly_canonical(entry, ec);
  for (const auto& root : roots_) {
    if (within(root, entry) || (!ec && within(root, followed))) return fail(a_root(text));
  }
  return entry;
}

void register_fs_plugin(CommandTable& table, FsScope scope) {
  // Each entry is reached through its folder, opened along the resolved path
  // without following a link: a folder swapped for a link after the check
  // fails the call instead of leading it outside.
  table.task("remove", {"path", "options"},
             [scope](std::string path, std::optional<RemoveOptions> options) -> Result<void> {
               const stdfs::path target = TRY(scope.resolve_entry(path));
               auto folder = platform::HeldFolder::open(target.parent_path());
               if (!folder) return fail(fmt::format("Failed to remove {}: {}", path, folder.error()));
               const bool recursive = options && options->recursive.value_or(false);
               if (auto done = folder->remove(target.filename().native(), recursive); !done)
                 return fail(fmt::format("Failed to remove {}: {}", path, done.error()));
               return {};
             });
  table.task("rename", {"oldPath", "newPath"}, [scope](std::string from, std::string to) -> Result<void> {
    const stdfs::path source = TRY(scope.resolve_entry(from));
    const stdfs::path target = TRY(scope.resolve_entry(to));
    auto failed = [&](const std::string& reason) {
      return fail(fmt::format("Failed to rename {} to {}: {}", from, to, reason));
    };
    auto source_folder = platform::HeldFolder::open(source.parent_path());
    if (!source_folder) return failed(source_folder.error());
    auto target_folder = platform::HeldFolder::open(target.parent_path());
    if (!target_folder) return failed(target_folder.error());
    // Never over an existing entry: a rename must not delete another file.
    auto renamed = source_folder->rename_without_replacing(source.filename().native(), *target_folder,
                                                           target.filename().native());
    if (!renamed) return failed(renamed.error());
    if (!*renamed)
      return fail(fmt::format("Failed to rename {} to {}: an entry of that name already exists", from, to));
    return {};
  });
}

}  // namespace vt
