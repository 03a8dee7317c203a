/*
 * Readies the log file's folder, then drops an oversized log, reporting the first step that fails.
 */
#include "platform/log_file.h"

#include <fmt/format.h>

namespace vt::platform {

Result<void> prepare_log_file(const std::filesystem::path& file, std::uintmax_t size_limit) {
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  if (ec) return fail(fmt::format("cannot create the log folder {}: {}", file.parent_path().string(), ec.message()));
  auto size = std::filesystem::file_size(file, ec);
  // A missing file sets ec and counts as nothing to delete; a file of exactly size_limit bytes
  // stays.
  if (!ec && size > size_limit) {
    std::filesystem::remove(file, ec);
    if (ec) return fail(fmt::format("cannot replace the log file {}: {}", file.string(), ec.message()));
  }
  return {};
}

}  // namespace vt::platform
