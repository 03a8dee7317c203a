// Questions about places in the file system, and making folders: whether an
// entry exists, the working folder, a folder's entries, a path resolved
// through its links. Every error is the system's reason alone ("No such file
// or directory"); callers put their own words in front of it.
//
//   auto entries = TRY(platform::list_folder("/home/ana/models", platform::Links::Kept));
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/result.h"

namespace vt::platform {

// Whether the entry's metadata can be read, links followed; its kind is not
// looked at. False for a path holding a NUL character.
bool entry_exists(const std::filesystem::path& path);

// The application's working folder; the error is the system's text.
Result<std::filesystem::path> current_directory();

// How a listing treats symbolic links: as entries of their own (Kept), or by
// what they point to (Followed; a link to nothing is then Other).
enum class Links { Kept, Followed };

struct FolderEntry {
  enum class Kind { Directory, RegularFile, Other };
  std::string name;  // the bytes the system gives, not necessarily UTF-8
  Kind kind = Kind::Other;
  std::uint64_t size = 0;  // regular files only
};

struct FolderListError {
  enum class Stage { Open, Entry, Metadata };
  Stage stage;
  std::string name;  // the entry, for Metadata
  std::string reason;
};

// The entries of a folder in the order the system gives them, "." and ".."
// left out, each with its metadata. The first failure ends the listing; a
// path holding a NUL character fails at the opening.
Result<std::vector<FolderEntry>, FolderListError> list_folder(const std::filesystem::path& folder, Links links);

// Creates the folder and every missing folder above it; an existing folder
// is fine, an existing entry of another kind is not ("Not a directory").
Result<void> create_folders(const std::filesystem::path& folder);

// The path with every link resolved (realpath); the entry must exist.
Result<std::filesystem::path> resolve_path(const std::filesystem::path& path);

// `path` with its folder part resolved through every link to the real folder,
// and its last name kept as it is (a link there is the entry itself). The
// folder must exist. Fails for a path whose last part is not a name.
Result<std::filesystem::path> resolve_folder_part(const std::filesystem::path& path);

}  // namespace vt::platform
