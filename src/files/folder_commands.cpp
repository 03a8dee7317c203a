/*
 * Answers the file browser's questions about folders and paths. Listing, the current folder and
 * showing an entry ask the platform layer, while the parent of a path is worked out from its text
 * alone and need not exist. Names and paths on disk may be any bytes, so those that go into
 * listings and answers are first checked or made valid UTF-8.
 */
#include "files/folder_commands.h"

#include <algorithm>
#include <string_view>

#include "foundation/command/dispatcher.h"
#include "foundation/text/os_error_text.h"
#include "foundation/text/utf8.h"
#include "platform/desktop/file_manager.h"
#include "platform/file_queries.h"

namespace vt::files {

namespace fs = std::filesystem;

namespace {

using Kind = platform::FolderEntry::Kind;

}  // namespace

Result<std::vector<DirectoryEntry>> read_directory(const std::string& path) {
  auto entries = platform::list_folder(path, platform::Links::Kept);
  if (!entries) {
    const auto& error = entries.error();
    // One entry that cannot be read fails the whole listing; the stage decides whether the message
    // names the folder, the entry or neither.
    switch (error.stage) {
      case platform::FolderListError::Stage::Open:
        return fail("Failed to read directory '" + path + "': " + text::with_os_error_number(error.reason));
      case platform::FolderListError::Stage::Entry:
        return fail("Failed to read directory entry: " + text::with_os_error_number(error.reason));
      case platform::FolderListError::Stage::Metadata:
        return fail("Failed to read metadata for '" + utf8::to_valid(error.name) +
                    "': " + text::with_os_error_number(error.reason));
    }
  }
  std::vector<DirectoryEntry> listing;
  listing.reserve(entries->size());
  for (auto& entry : *entries) {
    DirectoryEntry out;
    // Several entries can end up with this same name, and it does not lead back to the file.
    out.name = utf8::is_valid(entry.name) ? std::move(entry.name) : "Unknown";
    out.type = entry.kind == Kind::Directory ? "directory" : "file";
    if (entry.kind == Kind::RegularFile) out.size = entry.size;
    listing.push_back(std::move(out));
  }
  // Stable, so entries with equal names, such as two "Unknown" files, keep the order in which they
  // were listed.
  std::stable_sort(listing.begin(), listing.end(), [](const DirectoryEntry& a, const DirectoryEntry& b) {
    const bool a_dir = a.type == "directory", b_dir = b.type == "directory";
    if (a_dir != b_dir) return a_dir;
    // Bytes are compared, so "Zoo" comes before "apple".
    return a.name < b.name;
  });
  return listing;
}

Result<std::string> get_current_working_directory() {
  auto here = platform::current_directory();
  if (!here) return fail("Failed to get current directory: " + text::with_os_error_number(here.error()));
  return utf8::to_valid(here->string());
}

std::optional<std::string> get_parent_directory(const std::string& path) {
  // The components with where each ends: "/" is the root, names between
  // slashes follow; repeated slashes, a trailing slash and "." inside the
  // path are no components (a leading "." is one).
  std::vector<std::size_t> ends;
  std::size_t at = 0;
  if (!path.empty() && path[0] == '/') {
    // The root ends after its slash, so cutting there leaves "/" and not an empty text.
    ends.push_back(1);
    at = 1;
  }
  // 1 for an absolute path and 0 for a relative one, so that the root alone does not count as a
  // name.
  const std::size_t names_from = ends.size();
  while (at < path.size()) {
    std::size_t end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    std::string_view name(path.data() + at, end - at);
    // ".." counts as an ordinary name: the parent of "a/.." is "a".
    if (!name.empty() && !(name == "." && at != 0)) ends.push_back(end);
    at = end + 1;
  }
  if (ends.size() == names_from) return std::nullopt;  // no name: "", "/"
  ends.pop_back();
  // Cuts at the end of the component before the last. "/data/nets/" has the ends 1, 5 and 10;
  // without the 10 the cut is at 5, giving "/data". "a//b" has 1 and 4 and gives "a".
  return utf8::to_valid(path.substr(0, ends.empty() ? 0 : ends.back()));
}

Result<void> show_in_explorer(const std::string& file_path) {
  if (!platform::entry_exists(file_path)) return fail("File does not exist: " + file_path);
  fs::path entry = file_path;
  // A relative path is taken from this process's current folder, so the file manager gets an
  // absolute one.
  if (entry.is_relative()) entry = TRY(platform::current_directory()) / entry;
  // Normalising works on the text: "." and ".." are removed without following links.
  if (auto shown = platform::show_in_file_manager(entry.lexically_normal()); !shown)
    return fail("Failed to open explorer: " + text::with_os_error_number(shown.error()));
  return {};
}

void register_folder_commands(CommandTable& table) {
  table.task("read_directory", {"path"}, &read_directory);
  table.task("get_current_working_directory", {}, &get_current_working_directory);
  table.task("get_parent_directory", {"path"}, &get_parent_directory);
  table.task("show_in_explorer", {"filePath"}, &show_in_explorer);
}

}  // namespace vt::files
