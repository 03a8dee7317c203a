// Serving the page: what both transports answer for a path of the page's own
// origin — the embedded file of that exact key, with its media type and the
// page's security headers, or "not found".
// The content-security policy is the same whatever the user's settings: a
// page reads its policy when it loads, and the map's tile service must be
// reachable as soon as a key is given, without a reload.
#pragma once

#include <string>

#include "lib/assets/asset_table.h"
#include "platform/desktop/web_host.h"

namespace vt {

// "/" serves "/index.html"; any other path must be a key of the table. Every
// response carries `content_security_policy`.
platform::PageSource make_page_source(const assets::AssetTable& assets, std::string content_security_policy);

}  // namespace vt
