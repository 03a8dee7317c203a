/*
 * Joins the identifier to the user's data folder, or fails when that is unknown.
 */
#include "platform/app_folders.h"

#include "platform/known_folders.h"

namespace vt::platform {

Result<std::filesystem::path> app_data_folder() {
  auto base = data_home();
  if (!base) return fail("neither XDG_DATA_HOME nor a home folder is known");
  return *base / kAppIdentifier;
}

}  // namespace vt::platform
