// Showing a file or folder in the user's file manager, selected in the
// window of the folder that holds it: through the file manager's D-Bus
// interface (org.freedesktop.FileManager1.ShowItems) where one answers on the
// session bus, otherwise by opening the holding folder with xdg-open.
#pragma once

#include <filesystem>

#include "foundation/result.h"

namespace vt::platform {

// `entry` must be an absolute path. Returns once the request is handed
// over; what the file manager does with it is not watched. The error is the
// reason xdg-open could not be started.
Result<void> show_in_file_manager(const std::filesystem::path& entry);

}  // namespace vt::platform
