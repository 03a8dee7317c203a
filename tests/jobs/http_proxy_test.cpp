// The HTTP proxy and the outside data services: a service's address on this
// machine, as the user set it, is reached (headers and body as the page gave
// them, the key among them, and nothing of the backend's token); every other
// local address stays refused, and nothing leaves a service's address.
#include "jobs/http_proxy.h"

#include <gtest/gtest.h>

#include <map>

#include "support/backend_fixture.h"
#include "support/command_call.h"
#include "support/scripted_server.h"

namespace vt::jobs {
namespace {

class OutsideServiceProxy : public ::testing::Test {
 protected:
  void SetUp() override {
    (void)app.app.context().state.manage(std::make_shared<OutsideServiceSettings>(OutsideServiceSettings{
        [this](const std::string& key) -> std::optional<std::string> {
          auto it = settings.find(key);
          return it == settings.end() ? std::nullopt : std::optional<std::string>(it->second);
        }}));
    // The backend runs elsewhere: its token must not go to a service.
    app.point_at(test::free_port(), true);
    app.service->shared()->token = "backend-token";
  }
  test::CallResult post(const std::string& url, const std::string& headers = R"({"Content-Type":"application/json"})",
                        const std::string& body = R"("{\"metadata\":{\"api_key\":\"wx-1\"}}")") {
    return test::call_command(app.app, "http_request",
                              R"({"method":"POST","url":")" + url + R"(","headers":)" + headers + R"(,"body":)" + body + "}");
  }
  std::map<std::string, std::string> settings;
  test::ScriptedServer server;
  test::BackendApp app;
};

TEST_F(OutsideServiceProxy, ReachesAServiceSetOnThisMachine) {
  settings["weather_api_url"] = server.base_url() + "/teravane/";
  server.push(test::reply(200, R"({"data":[{"time":"2020-01-01T00:00","temperature_2m":1.5}]})"));
  auto r = post(server.base_url() + "/teravane/v1/climate-data",
                R"({"Content-Type":"application/json","X-API-Key":"cf-9"})");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.json, R"({"data":[{"temperature_2m":1.5,"time":"2020-01-01T00:00"}]})");
  const auto seen = server.requests().at(0);
  EXPECT_EQ(seen.method, "POST");
  EXPECT_EQ(seen.target, "/teravane/v1/climate-data");
  EXPECT_EQ(seen.headers.at("x-api-key"), "cf-9");
  EXPECT_EQ(seen.headers.at("content-type"), "application/json");
  EXPECT_EQ(seen.headers.count("x-voltaryne-token"), 0u);
  EXPECT_EQ(seen.body, R"({"metadata":{"api_key":"wx-1"}})");

  // The service's refusal comes back as any other server's does.
  settings["capacity_factor_api_url"] = server.base_url();
  server.push(test::reply(401, R"({"detail":"unknown key"})"));
  auto refused = post(server.base_url() + "/v1/voltaryne-capacity-factors");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.error, R"(HTTP 401 Unauthorized - {"detail":"unknown key"})");

  // An answer past the cap is named by the cap.
  server.push(test::reply(200, "[" + std::string(kProxyMaxAnswerBytes, ' ') + "]"));
  auto huge = post(server.base_url() + "/v1/voltaryne-capacity-factors");
  EXPECT_FALSE(huge.ok);
  EXPECT_EQ(huge.error, "Failed to parse JSON response: request or response body error for url (" + server.base_url() +
                            "/v1/voltaryne-capacity-factors): the answer is larger than 16 MiB");
}

TEST_F(OutsideServiceProxy, OtherLocalAddressesStayRefused) {
  settings["weather_api_url"] = server.base_url() + "/teravane";
  settings["capacity_factor_api_url"] = "http://capacity.example.com";  // not on this machine: https only
  const std::string port = std::to_string(server.port());
  const std::string refusal =
      "only https addresses of public hosts, the analysis backend and the outside data services can be reached";
  const std::pair<std::string, std::string> cases[] = {
      // Beside the service's address, not under it.
      {server.base_url() + "/teravane-admin/x", "Failed to send HTTP request: builder error for url (" +
                                                    server.base_url() + "/teravane-admin/x): " + refusal},
      {server.base_url() + "/other", "Failed to send HTTP request: builder error for url (" + server.base_url() +
                                         "/other): " + refusal},
      // The same machine by another name or port is another address.
      {"http://localhost:" + port + "/teravane/v1/climate-data", "Failed to send HTTP request: builder error for url (…"},
      {"http://127.0.0.1:" + std::to_string(test::free_port()) + "/teravane/v1", "Failed to send HTTP request: builder error for url (…"},
      {"http://capacity.example.com/v1/voltaryne-capacity-factors",
       "Failed to send HTTP request: builder error for url (http://capacity.example.com/v1/voltaryne-capacity-factors): " +
           refusal},
  };
  for (const auto& [url, expected] : cases) {
    auto r = post(url);
    EXPECT_FALSE(r.ok) << url;
    if (expected.ends_with("…"))
      EXPECT_TRUE(r.error.starts_with(expected.substr(0, expected.size() - 3))) << r.error;
    else
      EXPECT_EQ(r.error, expected);
  }
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(OutsideServiceProxy, ARedirectFromAServiceIsNotFollowed) {
  settings["weather_api_url"] = server.base_url();
  server.push(test::reply(302, "", "text/plain"));
  server.push(test::reply(200, "{}"));
  auto r = post(server.base_url() + "/v1/capacity-factors");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "HTTP 302 Found - ");
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(OutsideServiceProxy, APathThatResolvesOutOfTheServiceIsNotSent) {
  settings["weather_api_url"] = server.base_url() + "/svc";
  const std::string key = R"({"X-API-Key":"cf-9"})";
  // The client or the server resolves each of these to a path outside /svc.
  for (const char* path : {"/svc/../other", "/svc/./../x", "/svc/%2e%2E/other", "/svc/.%2E/other", "/svc/..%2fother",
                           "/svc/a/%2E%2E%2F..%2Fother", "/svc/x/..", "/svc/./x"}) {
    auto r = post(server.base_url() + path, key);
    EXPECT_FALSE(r.ok) << path;
    EXPECT_EQ(r.error, "Failed to send HTTP request: builder error for url (" + server.base_url() + path +
                           R"(): the path holds a "." or ".." segment (plain or percent-encoded), which could lead )"
                           "out of the outside data service's address")
        << path;
  }
  EXPECT_TRUE(server.requests().empty());
  // Dots inside a name, in the query or after the fragment stay as they are.
  server.push(test::reply(200, "1"));
  auto r = post(server.base_url() + "/svc/v1.2/..data/x.../a?next=../other#/..", key);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(server.requests().at(0).target, "/svc/v1.2/..data/x.../a?next=../other");
}

TEST(ServiceAddress, WhatLiesUnderAnAddressOnThisMachine) {
  struct Case {
    const char* url;
    const char* base;
    bool under;
  } cases[] = {
      {"http://127.0.0.1:9000/v1/x", "http://127.0.0.1:9000", true},
      {"http://127.0.0.1:9000/v1/x", "http://127.0.0.1:9000/", true},
      {"http://127.0.0.1:9000?a=1", "http://127.0.0.1:9000", true},
      {"https://localhost:9443/api/v1/x", "https://localhost:9443/api", true},
      {"http://[::1]:9000/v1", "http://[::1]:9000", true},
      {"http://127.0.0.2:9000/v1", "http://127.0.0.2:9000", true},
      {"http://127.0.0.1:9000/apix", "http://127.0.0.1:9000/api", false},
      {"http://127.0.0.1:90001/v1", "http://127.0.0.1:9000", false},
      {"http://127.0.0.1:9000@evil.example/v1", "http://127.0.0.1:9000", false},
      {"https://weather.example.com/v1", "https://weather.example.com", false},  // public: the https rule
      {"http://192.168.1.5/v1", "http://192.168.1.5", false},
      {"ftp://127.0.0.1/v1", "ftp://127.0.0.1", false},
      {"http://127.0.0.1/v1", "", false},
  };
  for (const auto& c : cases) EXPECT_EQ(under_service_address(c.url, c.base), c.under) << c.url << " under " << c.base;
}

}  // namespace
}  // namespace vt::jobs
