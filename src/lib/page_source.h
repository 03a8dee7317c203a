// Serving the page: what both transports answer for a path of the page's own
// origin — the embedded file of that exact key, with its media type and the
// page's security headers, or "not found".
//
// The content-security policy follows the user's settings: while a key for
// the map's tile service is stored, the page may reach that service (else
// the map could not show it); without one, nothing outside is admitted. A
// page reads its policy when it loads, so a key given later counts from the
// next load.
#pragma once

#include <functional>
#include <string>

#include "files/user_settings.h"
#include "lib/app_config.h"
#include "lib/assets/asset_table.h"
#include "platform/desktop/web_host.h"

namespace vt {

// The policy for the response being made.
using PagePolicy = std::function<std::string()>;

// The configuration's policy with or without the map service, by whether
// `settings` hold a "maptiler_api_key" that is not blank.
PagePolicy policy_following_map_key(const AppConfig& config, files::UserSettings& settings);

// "/" serves "/index.html"; any other path must be a key of the table.
platform::PageSource make_page_source(const assets::AssetTable& assets, PagePolicy policy);

}  // namespace vt
