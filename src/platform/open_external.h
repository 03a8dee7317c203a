// Handing an address to the user's default program (xdg-open), for links the
// page does not follow itself.
#pragma once

#include <string>
#include <string_view>

#include "foundation/result.h"

namespace vt::platform {

// True for the addresses that may leave the application: http, https,
// mailto and tel, with nothing that could pass for an option or a control.
bool is_external_address(std::string_view url);

// Starts `xdg-open URL` (no shell) and does not wait for it.
Result<void> open_external_address(const std::string& url);

}  // namespace vt::platform
