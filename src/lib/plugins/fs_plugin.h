// The page's own file operations (the file browser's rename and delete),
// allowed only inside the user's home, downloads, desktop and documents
// folders and below, never on those folders themselves. Paths are resolved
// before they are checked, so neither ".." nor a symbolic link leads outside.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "foundation/command/dispatcher.h"

namespace vt {

class FsScope {
 public:
  explicit FsScope(std::vector<std::filesystem::path> roots);
  // Home, downloads, desktop and documents, as the user's folders name them.
  static FsScope user_folders();

  // The resolved path when it lies inside one of the roots (the root itself
  // included); otherwise the error the page sees.
  Result<std::filesystem::path> resolve(std::string_view path) const;
  // As resolve, for an entry to remove or rename: never one of the roots
  // themselves, however spelled (".", "..", a trailing separator, a link to
  // one), nor an entry that holds one.
  Result<std::filesystem::path> resolve_entry(std::string_view path) const;

 private:
  std::vector<std::filesystem::path> roots_;
};

// "remove" {path, options: {recursive}} and "rename" {oldPath, newPath}.
void register_fs_plugin(CommandTable& table, FsScope scope);

}  // namespace vt
