// The dialog commands: ask the user for a path to save a database, CSV
// table or PNG image to, for a file to open, or for a folder. They only ask;
// the caller opens or writes the path with other commands. A path chosen to
// save to, and a chosen folder, become places the page may write.
//
// Each answers the chosen path, or null when the user cancelled. The dialog
// waits for the user as long as it takes.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "files/file_dialogs.h"
#include "foundation/command/command_table_fwd.h"
#include "foundation/result.h"

namespace vt::files {

// [display name, [extensions without the dot, "*" for every file]]
using FilterPair = std::pair<std::string, std::vector<std::string>>;

Result<std::optional<std::string>> save_file_dialog(FileDialogs& dialogs, const std::optional<std::string>& default_name);
Result<std::optional<std::string>> open_file_dialog(FileDialogs& dialogs, const std::optional<std::string>& title,
                                                    const std::optional<std::vector<FilterPair>>& filters);
Result<std::optional<std::string>> select_folder(FileDialogs& dialogs);
Result<std::optional<std::string>> save_csv_file_dialog(FileDialogs& dialogs,
                                                        const std::optional<std::string>& default_name);
Result<std::optional<std::string>> save_png_file_dialog(FileDialogs& dialogs,
                                                        const std::optional<std::string>& default_name);

void register_dialog_commands(CommandTable& table);

}  // namespace vt::files
