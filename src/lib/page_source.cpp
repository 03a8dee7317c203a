#include "lib/page_source.h"

#include "foundation/text/utf8.h"

namespace vt {

PagePolicy policy_following_map_key(const AppConfig& config, files::UserSettings& settings) {
  return [&config, &settings] {
    auto key = files::get_user_setting(settings, "maptiler_api_key");
    const bool map_service = key && !utf8::trim_white_space(*key).empty();
    return map_service ? config.content_security_policy_with_map_service : config.content_security_policy;
  };
}

platform::PageSource make_page_source(const assets::AssetTable& assets, PagePolicy policy) {
  return [&assets, policy = std::move(policy)](std::string_view path) {
    platform::PageResponse response;
    response.headers = {
        {"Content-Security-Policy", policy()},
        {"X-Content-Type-Options", "nosniff"},
        {"Referrer-Policy", "no-referrer"},
        {"Cache-Control", "no-cache"},
    };
    std::string_view key = path.empty() || path == "/" ? std::string_view("/index.html") : path;
    if (auto bytes = assets.read(key)) {
      response.content_type = assets::media_type_for(key);
      response.body = std::move(*bytes);
    } else {
      response.status = 404;
      response.content_type = "text/plain; charset=utf-8";
      response.body = "Not found";
    }
    return response;
  };
}

}  // namespace vt
