/*
 * Builds the per-user data and log folder paths; a missing platform folder yields nullopt from
 * both.
 */
#include "lib/app_identity.h"

namespace vt {

std::optional<std::filesystem::path> app_data_dir() {
  auto folder = platform::app_data_folder();
  if (!folder) return std::nullopt;
  return *folder;
}

std::optional<std::filesystem::path> log_dir() {
  auto data = app_data_dir();
  if (!data) return std::nullopt;
  return *data / "logs";
}

}  // namespace vt
