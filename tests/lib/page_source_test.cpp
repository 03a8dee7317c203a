// The page's content-security policy as it is sent: the page's own origin,
// the loopback interface and the map's tile service, for connections
// (styles, tiles, glyphs, sprites, also from the map's workers) and images;
// never scripts, styles, frames or workers from outside. It is the same with
// or without a key for the tile service, so that a key given while the page
// runs counts without a reload.
#include "lib/page_source.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "lib/app_config.h"
#include "lib/assets/asset_table.h"

namespace vt {
namespace {

// The policy's directives by name, each with its sources.
std::map<std::string, std::string> directives(const platform::PageResponse& response) {
  std::map<std::string, std::string> out;
  for (const auto& [name, value] : response.headers) {
    if (name != "Content-Security-Policy") continue;
    std::stringstream all(value);
    std::string directive;
    while (std::getline(all, directive, ';')) {
      directive.erase(0, directive.find_first_not_of(' '));
      const auto blank = directive.find(' ');
      out[directive.substr(0, blank)] = blank == std::string::npos ? "" : directive.substr(blank + 1);
    }
  }
  return out;
}

TEST(PageSecurityPolicy, AdmitsTheMapServiceForConnectionsAndImagesOnly) {
  const platform::PageSource source = make_page_source(assets::embedded_assets(), generated_context().content_security_policy);
  for (const char* path : {"/", "/index.html", "/no-such-file"}) {
    auto policy = directives(source(path));
    EXPECT_EQ(policy["connect-src"],
              "'self' http://127.0.0.1:* http://localhost:* ws://127.0.0.1:* ws://localhost:* https://api.maptiler.com")
        << path;
    EXPECT_EQ(policy["img-src"], "'self' data: blob: http://127.0.0.1:* http://localhost:* https://api.maptiler.com") << path;
    EXPECT_EQ(policy["worker-src"], "'self' blob:");
    // Never scripts, styles, frames or workers from outside.
    for (const char* kept : {"script-src", "style-src", "worker-src", "frame-src", "default-src"})
      EXPECT_EQ(policy[kept].find("https:"), std::string::npos) << kept;
  }
}

}  // namespace
}  // namespace vt
