// The file browser's commands: list a folder, the current folder, the parent
// of a path, and showing an entry in the file manager.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "foundation/command/command_table_fwd.h"
#include "foundation/records/network_records.h"
#include "foundation/result.h"

namespace vt::files {

// The folder's entries: folders first, then files (links and other entries
// count as files, with no size), each group in byte order of the names.
Result<std::vector<DirectoryEntry>> read_directory(const std::string& path);
Result<std::string> get_current_working_directory();
// The path without its last component, as written ("/data/nets" → "/data",
// "/data" → "/", "grid.db" → ""); none for "/" and the empty path.
std::optional<std::string> get_parent_directory(const std::string& path);
// Opens the folder holding the entry in the file manager, with the entry selected.
Result<void> show_in_explorer(const std::string& file_path);

void register_folder_commands(CommandTable& table);

}  // namespace vt::files
