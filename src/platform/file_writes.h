// Writing files: replacing one in a single step, creating one that must be
// new, renaming without replacing. Every error is the system's reason alone
// ("No such file or directory"); callers put their own words in front of it.
//
//   TRY(platform::replace_file("/home/ana/out.csv", text));
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

#include "foundation/result.h"

namespace vt::platform {

// Replaces the file at `target` with `bytes` in one step: the bytes go to a
// new file beside it, are flushed to the disk, and the new file is renamed
// over the target; the folder must exist. Until the rename the target is
// untouched, and after a failure nothing of the attempt is left. The new file
// has `mode` when given, else the mode of the file it replaces, else the
// usual mode of a new file.
Result<void> replace_file(const std::filesystem::path& target, std::string_view bytes,
                          std::optional<unsigned> mode = std::nullopt);

// As replace_file, for the entry `name` of a folder held open: the new file
// is made and renamed within that folder, wherever its path leads by then.
// `name` is one name, without "/".
class HeldFolder;
Result<void> replace_file_in(const HeldFolder& folder, std::string_view name, std::string_view bytes,
                             std::optional<unsigned> mode = std::nullopt);

// Several files replaced together, as far as a file system allows: every new
// file is written and flushed beside its target first, and only when all are
// complete are they renamed over their targets, in the order given. A failure
// before the renames leaves every target untouched and nothing of the attempt
// behind. A rename within one folder does not fail in practice; should one,
// the targets before it have their new content and the rest are untouched.
struct FileReplacement {
  std::filesystem::path target;
  std::string_view bytes;
  std::optional<unsigned> mode;  // as for replace_file
};
Result<void> replace_files(std::span<const FileReplacement> files);

// Creates a new file holding `bytes`. False, with nothing written, when an
// entry of that name exists already.
Result<bool> create_new_file(const std::filesystem::path& path, std::string_view bytes);

// Renames `from` to `to` unless an entry named `to` exists; false when one does.
Result<bool> rename_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace vt::platform
