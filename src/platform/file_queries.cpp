#include "platform/file_queries.h"

#include <sys/stat.h>

namespace vt::platform {

bool entry_exists(const std::filesystem::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

Result<std::filesystem::path> current_directory() {
  std::error_code ec;
  auto dir = std::filesystem::current_path(ec);
  if (ec) return fail(ec.message());
  return dir;
}

Result<std::vector<FolderEntry>> list_folder(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) return fail(ec.message());
  std::vector<FolderEntry> entries;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::error_code kind_ec;
    entries.push_back({it->path().filename().string(), std::filesystem::is_regular_file(it->path(), kind_ec)});
  }
  return entries;
}

Result<void> create_folders(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return fail(ec.message());
  return {};
}

}  // namespace vt::platform
