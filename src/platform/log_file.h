// The log file's place on disk, readied before the log opens it.
#pragma once

#include <cstdint>
#include <filesystem>

#include "foundation/result.h"

namespace vt::platform {

// Creates the file's folder and any missing parents, and deletes the file
// when it is larger than `size_limit` bytes, so that a new one is begun. No
// older copy is kept.
Result<void> prepare_log_file(const std::filesystem::path& file, std::uintmax_t size_limit);

}  // namespace vt::platform
