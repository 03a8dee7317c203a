// The page's content-security policy as it is sent: nothing outside the
// page's own origin and the loopback interface until the user gives a key
// for the map's tile service; then that service, for connections (styles,
// tiles, glyphs, sprites, also from the map's workers) and images. The
// policy follows the settings at each response.
#include "lib/page_source.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "lib/assets/asset_table.h"
#include "support/temp_dir.h"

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

class PageSecurityPolicy : public ::testing::Test {
 protected:
  platform::PageResponse index() { return source("/"); }
  test::TempDir data;
  test::ScopedEnv data_env{"XDG_DATA_HOME", data.path().string()};
  files::UserSettings settings;
  platform::PageSource source =
      make_page_source(assets::embedded_assets(), policy_following_map_key(generated_context(), settings));
};

TEST_F(PageSecurityPolicy, AdmitsTheMapServiceOnlyWhileItsKeyIsSet) {
  const std::string service(kMapServiceOrigin);
  struct Step {
    const char* what;
    const char* key;  // null: no setting stored
    bool admitted;
  } steps[] = {
      {"no settings at all", nullptr, false},
      {"a key", "k3y-abc", true},
      {"a key of blanks", "  \t", false},
      {"a key again", " k3y-def ", true},
      {"the key cleared", "", false},
  };
  for (const auto& step : steps) {
    if (step.key != nullptr) ASSERT_TRUE(files::set_user_setting(settings, "maptiler_api_key", step.key).ok());
    for (const char* path : {"/", "/index.html"}) {
      auto policy = directives(source(path));
      const bool in_connect = policy["connect-src"].find(service) != std::string::npos;
      const bool in_img = policy["img-src"].find(service) != std::string::npos;
      EXPECT_EQ(in_connect, step.admitted) << step.what << " " << path;
      EXPECT_EQ(in_img, step.admitted) << step.what << " " << path;
      // Never scripts, styles, frames or workers from outside; the key itself is never in the policy.
      for (const char* kept : {"script-src", "style-src", "worker-src", "frame-src", "default-src"})
        EXPECT_EQ(policy[kept].find("https:"), std::string::npos) << kept;
      if (step.key != nullptr && *step.key != '\0')
        for (const auto& [name, value] : source(path).headers) EXPECT_EQ(value.find("k3y"), std::string::npos);
    }
  }
}

TEST_F(PageSecurityPolicy, WithoutAKeyOnlyThePageAndLoopbackAreReached) {
  auto policy = directives(index());
  EXPECT_EQ(policy["connect-src"], "'self' http://127.0.0.1:* http://localhost:* ws://127.0.0.1:* ws://localhost:*");
  EXPECT_EQ(policy["img-src"], "'self' data: blob: http://127.0.0.1:* http://localhost:*");
  EXPECT_EQ(policy["worker-src"], "'self' blob:");
  ASSERT_TRUE(files::set_user_setting(settings, "maptiler_api_key", "k").ok());
  policy = directives(index());
  EXPECT_EQ(policy["connect-src"],
            "'self' http://127.0.0.1:* http://localhost:* ws://127.0.0.1:* ws://localhost:* https://api.maptiler.com");
  EXPECT_EQ(policy["img-src"], "'self' data: blob: http://127.0.0.1:* http://localhost:* https://api.maptiler.com");
  EXPECT_EQ(policy["worker-src"], "'self' blob:");
}

}  // namespace
}  // namespace vt
