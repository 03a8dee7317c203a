// Serving the page: what both transports answer for a path of the page's own
// origin — the embedded file of that exact key, with its media type and the
// page's security headers, or "not found".
#pragma once

#include <string>

#include "lib/assets/asset_table.h"
#include "platform/desktop/web_host.h"

namespace vt {

// "/" serves "/index.html"; any other path must be a key of the table.
platform::PageSource make_page_source(const assets::AssetTable& assets, std::string content_security_policy);

}  // namespace vt
