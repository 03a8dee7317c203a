// The backend's command line and who it lets in.
#include "backend/server/server_options.h"

#include <gtest/gtest.h>

#include "backend/server/backend_server.h"

namespace vt::backend {
namespace {

// Runs parse_server_options() and admit_request() over tables of cases and compares each answer
// with the expected one. The parser's cases pair a command line with the start of its refusal; the
// admission cases pair a Host, an Origin and a token with a status. The two meet in ServerOptions:
// the parser fills in the token and the allowed origins, and admission decides by them. The
// admission test sets its options by hand, so it does not depend on the parser.
TEST(BackendOptions, LoopbackHostsOnlyAndTheApplicationsOwnOrigins) {
  struct Case {
    // The arguments alone, without the program's name in front.
    std::vector<std::string> args;
    std::string refusal;  // empty: accepted
  } cases[] = {
      {{}, ""},
      {{"--host", "127.0.0.1", "--port", "8000"}, ""},
      {{"--host", "127.3.2.1", "--port", "0"}, ""},
      {{"--host", "::1"}, ""},
      {{"--host", "localhost"}, ""},
      {{"--host", "0.0.0.0"}, "Refusing to listen on 0.0.0.0: the backend listens on a loopback address only"},
      {{"--host", "192.168.1.5"}, "Refusing to listen on 192.168.1.5"},
      {{"--host", "::"}, "Refusing to listen on ::"},
      {{"--host", "127.0.0.1.evil.example"}, "Refusing to listen on"},
      {{"--host", "127.0.0.256"}, "Refusing to listen on"},
      {{"--host", "1270.0.0.1"}, "Refusing to listen on"},
      {{"--port", "65536"}, "Invalid port: 65536"},
      {{"--port", "-1"}, "Invalid port: -1"},
      {{"--port"}, "--port needs a value"},
      {{"--workers", "0"}, "Invalid number of workers: 0"},
      {{"--verbose"}, "Unknown argument: --verbose"},
      {{"--allow-origin", "http://127.0.0.1:8765"}, ""},
      {{"--allow-origin", "http://localhost:8765"}, ""},
      {{"--allow-origin", "https://evil.example"}, "Refusing origin https://evil.example"},
      {{"--allow-origin", "http://127.0.0.1:"}, "Refusing origin"},
      {{"--allow-origin", "null"}, "Refusing origin null"},
  };
  for (const auto& c : cases) {
    auto options = parse_server_options(c.args, std::nullopt);
    // Only for the failure messages, to tell which command line went wrong.
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    if (c.refusal.empty()) {
      EXPECT_TRUE(options.ok()) << joined << ": " << (options ? "" : options.error());
    } else {
      // Has to stop here on failure, since the next line reads an error that an accepted command
      // line does not have.
      ASSERT_FALSE(options.ok()) << joined;
      // Compared as a prefix, so a case may state just the beginning of a message.
      EXPECT_TRUE(options.error().starts_with(c.refusal)) << joined << ": " << options.error();
    }
  }
  auto options = parse_server_options({"--host", "localhost", "--port", "0", "--allow-origin", "http://127.0.0.1:9"},
                                      std::string("secret"));
  ASSERT_TRUE(options.ok());
  // The name localhost is replaced by the address, so what is listened on does not hang on name
  // resolution.
  EXPECT_EQ(options->host, "127.0.0.1");
  EXPECT_EQ(options->port, 0);
  // The application's own origin is there without being asked for; --allow-origin adds to it.
  EXPECT_EQ(options->allowed_origins, (std::vector<std::string>{"voltaryne://app", "http://127.0.0.1:9"}));
  EXPECT_EQ(options->token, "secret");
  // An empty token leaves the option unset, so such a backend admits by Host and Origin alone,
  // like `open` in the next test.
  EXPECT_FALSE(parse_server_options({}, std::string())->token) << "an empty token is no token";
}

TEST(BackendAdmission, OnlyTheTokenAdmitsHostAndOriginOnlyRefuse) {
  constexpr std::uint16_t kPort = 8123;
  ServerOptions guarded;  // as the application starts it
  guarded.token = "0123abcd";
  guarded.allowed_origins.push_back("http://127.0.0.1:9000");
  ServerOptions open;  // started by hand without a token
  using O = std::optional<std::string_view>;
  struct Case {
    const ServerOptions* options;
    std::string_view host;
    O origin;
    // No token and an empty one are separate cases; both get 401 from a guarded backend.
    O token;
    int status;  // 0: admitted
  } cases[] = {
      {&guarded, "127.0.0.1:8123", {}, O("0123abcd"), 0},
      {&guarded, "localhost:8123", {}, O("0123abcd"), 0},
      {&guarded, "127.0.0.1:8123", O("voltaryne://app"), O("0123abcd"), 0},
      {&guarded, "127.0.0.1:8123", O("http://127.0.0.1:9000"), O("0123abcd"), 0},
      // An allowed Origin or our own Host never stands in for the token.
      {&guarded, "127.0.0.1:8123", {}, {}, 401},
      {&guarded, "127.0.0.1:8123", O("voltaryne://app"), {}, 401},
      {&guarded, "127.0.0.1:8123", O("http://127.0.0.1:9000"), {}, 401},
      {&guarded, "127.0.0.1:8123", O("voltaryne://app"), O("0123abce"), 401},
      {&guarded, "127.0.0.1:8123", {}, O("0123abcd0"), 401},
      {&guarded, "127.0.0.1:8123", {}, O(""), 401},
      // The token does not make a foreign Host or Origin acceptable.
      {&guarded, "127.0.0.1:8123", O("http://127.0.0.1:9001"), O("0123abcd"), 403},
      {&guarded, "127.0.0.1:8123", O("http://evil.example"), O("0123abcd"), 403},
      {&guarded, "127.0.0.1:8123", O("null"), O("0123abcd"), 403},
      {&guarded, "evil.example:8123", O("voltaryne://app"), O("0123abcd"), 403},  // a rebound DNS name
      {&guarded, "127.0.0.1:8124", {}, O("0123abcd"), 403},
      {&guarded, "", {}, O("0123abcd"), 403},
      {&guarded, "evil.example:8123", {}, {}, 403},
      // Without a token (a backend started by hand) Host and Origin still refuse.
      {&open, "127.0.0.1:8123", {}, {}, 0},
      {&open, "127.0.0.1:8123", O("voltaryne://app"), {}, 0},
      {&open, "127.0.0.1:8123", O("http://127.0.0.1:9000"), {}, 403},  // not allowed on this launch
      {&open, "127.0.0.1:8123", O("http://evil.example"), {}, 403},
      {&open, "evil.example:8123", {}, {}, 403},
  };
  for (const auto& c : cases) {
    // Host and Origin are judged before the token: a foreign Host without a token gets 403, not
    // 401.
    auto refusal = admit_request(*c.options, kPort, c.host, c.origin, c.token);
    const int status = refusal ? refusal->status : 0;
    EXPECT_EQ(status, c.status) << c.host << " origin=" << c.origin.value_or("-") << " token=" << c.token.value_or("-");
    // Guards the table itself: a row that wrongly expected admission without the right token would
    // pass the status check but fail here.
    if (status == 0 && c.options->token) EXPECT_EQ(c.token, O(*c.options->token)) << "admitted without the token";
  }
}

}  // namespace
}  // namespace vt::backend
