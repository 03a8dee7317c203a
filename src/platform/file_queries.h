// Small questions and changes about places in the file system that services
// ask on their own account: whether an entry exists, the working folder, a
// folder's entries, making a folder with its missing parents.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/result.h"

namespace vt::platform {

// Whether the entry's metadata can be read, links followed; its kind is not looked at.
bool entry_exists(const std::filesystem::path& path);

// The application's working folder; the error is the system's text.
Result<std::filesystem::path> current_directory();

struct FolderEntry {
  std::string name;
  bool regular_file = false;  // links followed
};

// The entries of a folder in the order the system lists them; entries that
// cannot be read are left out. The error is the system's text.
Result<std::vector<FolderEntry>> list_folder(const std::filesystem::path& folder);

// Creates the folder and every missing folder above it; an existing folder is fine.
Result<void> create_folders(const std::filesystem::path& folder);

}  // namespace vt::platform
