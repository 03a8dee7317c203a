// Who browser mode lets in: its own address only, and the token on the bridge.
#include "platform/desktop/http_web_host.h"

#include <gtest/gtest.h>

namespace vt::platform {
namespace {

TEST(BrowserModeAdmission, OwnHostOwnOriginAndTheToken) {
  constexpr std::uint16_t kPort = 41234;
  constexpr std::string_view kToken = "0123abcd";
  using O = std::optional<std::string_view>;
  struct Case {
    std::string_view host;
    O origin;
    O token;
    bool bridge;
    int status;  // 0: admitted
  } cases[] = {
      {"127.0.0.1:41234", {}, {}, false, 0},  // the page's files need no token
      {"localhost:41234", {}, {}, false, 0},
      {"127.0.0.1:41234", O("http://127.0.0.1:41234"), O("0123abcd"), true, 0},
      {"localhost:41234", O("http://localhost:41234"), O("0123abcd"), true, 0},
      {"127.0.0.1:41234", {}, O("0123abcd"), true, 0},
      {"127.0.0.1:41234", {}, {}, true, 401},
      {"127.0.0.1:41234", {}, O(""), true, 401},
      {"127.0.0.1:41234", {}, O("0123abce"), true, 401},
      {"127.0.0.1:41234", {}, O("0123abcd0"), true, 401},
      {"127.0.0.1:41234", O("http://evil.example"), O("0123abcd"), true, 403},
      {"127.0.0.1:41234", O("null"), O("0123abcd"), true, 403},
      {"127.0.0.1:41234", O("http://127.0.0.1:41235"), O("0123abcd"), true, 403},
      {"127.0.0.1:41234", O("https://127.0.0.1:41234"), O("0123abcd"), true, 403},
      {"127.0.0.1:41234", O("http://127.0.0.1:41234"), {}, false, 0},
      {"127.0.0.1:41234", O("http://evil.example"), {}, false, 403},
      {"evil.example:41234", {}, O("0123abcd"), true, 403},  // a rebound DNS name
      {"127.0.0.1:412345", {}, {}, false, 403},
      {"127.0.0.1", {}, {}, false, 403},
      {"", {}, {}, false, 403},
  };
  for (const auto& c : cases) {
    auto refusal = check_request(kPort, kToken, c.host, c.origin, c.token, c.bridge);
    EXPECT_EQ(refusal ? refusal->status : 0, c.status)
        << c.host << " origin=" << c.origin.value_or("-") << " token=" << c.token.value_or("-");
  }
}

}  // namespace
}  // namespace vt::platform
