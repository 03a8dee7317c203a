/*
 * Answers page paths from the asset table, giving found files and the 404 answer the same security
 * headers.
 */
#include "lib/page_source.h"

namespace vt {

platform::PageSource make_page_source(const assets::AssetTable& assets, std::string content_security_policy) {
  // The table is held by reference and must outlive the returned source; the policy is moved in.
  return [&assets, policy = std::move(content_security_policy)](std::string_view path) {
    platform::PageResponse response;
    response.headers = {
        {"Content-Security-Policy", policy},
        {"X-Content-Type-Options", "nosniff"},
        {"Referrer-Policy", "no-referrer"},
        {"Cache-Control", "no-cache"},
    };
    // The key also picks the media type, so "/" is typed as "/index.html".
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
