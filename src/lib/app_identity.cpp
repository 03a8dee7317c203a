#include "lib/app_identity.h"

#include "platform/known_folders.h"

namespace vt {

std::optional<std::filesystem::path> app_data_dir() {
  auto base = platform::data_home();
  if (!base) return std::nullopt;
  return *base / kAppIdentifier;
}

std::optional<std::filesystem::path> log_dir() {
  auto data = app_data_dir();
  if (!data) return std::nullopt;
  return *data / "logs";
}

}  // namespace vt
