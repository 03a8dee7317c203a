// Folders and files on the local disk, as the file browser, the chart and
// table exports, the notebooks and the user settings need them. Every error
// is the system's reason alone ("No such file or directory"); callers put
// their own words in front of it.
//
//   auto entries = TRY(platform::list_folder("/home/ana/models", platform::Links::Kept));
//   TRY(platform::replace_file("/home/ana/out.csv", text));
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/result.h"

namespace vt::platform {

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
// left out, each with its metadata. The first failure ends the listing.
Result<std::vector<FolderEntry>, FolderListError> list_folder(const std::filesystem::path& folder, Links links);

// Creates the folder and every missing folder above it; an existing folder is no error.
Result<void> make_folders(const std::filesystem::path& folder);

// The process's current working folder.
Result<std::filesystem::path> current_folder();

// Succeeds when an entry exists at `path` (links followed); the error says why not.
Result<void> examine(const std::filesystem::path& path);

// The path with every link resolved (realpath); the entry must exist.
Result<std::filesystem::path> resolve_path(const std::filesystem::path& path);

// `path` with its folder part resolved through every link to the real folder,
// and its last name kept as it is (a link there is the entry itself). The
// folder must exist. Fails for a path whose last part is not a name.
Result<std::filesystem::path> resolve_folder_part(const std::filesystem::path& path);

// Replaces the file at `target` with `bytes` in one step: the bytes go to a
// new file beside it, are flushed to the disk, and the new file is renamed
// over the target; the folder must exist. Until the rename the target is
// untouched, and after a failure nothing of the attempt is left. The new file
// has `mode` when given, else the mode of the file it replaces, else the
// usual mode of a new file.
Result<void> replace_file(const std::filesystem::path& target, std::string_view bytes,
                          std::optional<unsigned> mode = std::nullopt);

// Creates a new file holding `bytes`. False, with nothing written, when an
// entry of that name exists already.
Result<bool> create_new_file(const std::filesystem::path& path, std::string_view bytes);

// Renames `from` to `to` unless an entry named `to` exists; false when one does.
Result<bool> rename_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace vt::platform
