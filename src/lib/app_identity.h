// Who the application is: its identifier (which names its per-user folders),
// product name and version.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/app_folders.h"

namespace vt {

using platform::kAppIdentifier;
inline constexpr std::string_view kProductName = "Voltaryne";

// The application's data folder: the per-user data folder joined with the identifier.
std::optional<std::filesystem::path> app_data_dir();
// The folder of the application log: "logs" inside the data folder.
std::optional<std::filesystem::path> log_dir();

}  // namespace vt
