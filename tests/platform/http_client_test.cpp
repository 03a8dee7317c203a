// The outbound HTTP client against a scripted loopback server: what goes out
// (headers and body exactly as given), how failures read, the body's cap,
// time-outs, redirects that drop credentials, and the address rule that
// keeps page-chosen requests off loopback and private networks.
#include "platform/http_client.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include "support/scripted_server.h"

namespace vt::platform {
namespace {

using namespace std::chrono_literals;

// Sends requests with http_send to a ScriptedServer, which plays back queued replies in order and
// records what reached it. A test therefore pushes the reply first, sends, and then checks both
// the answer and the recorded request. Error texts, reason phrases, the address rule and charset
// decoding need no server and are checked directly. get supplies the common starting request, with
// a 5 second limit so that a missing reply cannot hang the run, and tests change the fields they
// care about.
HttpRequest get(const std::string& url) {
  HttpRequest r;
  r.url = url;
  r.timeout = 5s;
  return r;
}

TEST(HttpClient, ErrorTextsNameKindUrlAndCause) {
  struct Case {
    HttpError error;
    std::string text;
  };
  // The URL part appears only for errors that carry a URL, and an empty cause leaves no trailing
  // colon, as the Decode case shows. In the last case the user and password vanish and the whole
  // query shrinks to "?…".
  const Case cases[] = {
      {{HttpError::Kind::Builder, "", "invalid URL: Bad scheme"}, "builder error: invalid URL: Bad scheme"},
      {{HttpError::Kind::Request, "http://127.0.0.1:8000/health", "refused"},
       "error sending request for url (http://127.0.0.1:8000/health): refused"},
      {{HttpError::Kind::Redirect, "https://a.example/x", "too many redirects"},
       "error following redirect for url (https://a.example/x): too many redirects"},
      {{HttpError::Kind::Body, "", "cut"}, "request or response body error: cut"},
      {{HttpError::Kind::Decode, "", ""}, "error decoding response body"},
      // A key in the query or a password in the URL stays out of the text.
      {{HttpError::Kind::Request, "https://user:pw@a.example/p?key=secret", "x"},
       "error sending request for url (https://a.example/p?…): x"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error.to_string(), c.text);
}

TEST(HttpClient, StatusReasonPhrases) {
  // 599 and 309 have no registered phrase, so they get a placeholder after the number instead of
  // an empty text.
  const std::pair<int, const char*> cases[] = {
      {404, "404 Not Found"},           {413, "413 Payload Too Large"},
      {418, "418 I'm a teapot"},        {422, "422 Unprocessable Entity"},
      {500, "500 Internal Server Error"}, {308, "308 Permanent Redirect"},
      {599, "599 <unknown status code>"}, {309, "309 <unknown status code>"},
  };
  for (const auto& [status, text] : cases) EXPECT_EQ(status_with_reason(status), text);
}

TEST(HttpClient, PublicAddresses) {
  const std::pair<const char*, bool> cases[] = {
      {"8.8.8.8", true},       {"1.1.1.1", true},          {"127.0.0.1", false},   {"127.8.9.1", false},
      {"10.1.2.3", false},     {"172.16.0.1", false},      {"172.31.255.1", false}, {"172.32.0.1", true},
      {"192.168.1.1", false},  {"169.254.169.254", false}, {"100.64.0.1", false},  {"0.0.0.0", false},
      {"224.0.0.1", false},    {"255.255.255.255", false}, {"::1", false},         {"::", false},
      {"fe80::1", false},      {"fc00::1", false},         {"fd12::1", false},     {"ff02::1", false},
      {"::ffff:127.0.0.1", false}, {"::ffff:10.0.0.1", false}, {"::ffff:8.8.8.8", true},
      {"64:ff9b::a00:1", false}, {"2001:db8::1", false},   {"2606:4700::1111", true},
  };
  for (const auto& [text, expected] : cases) {
    // sockaddr_storage is large enough and suitably aligned for both address families. inet_pton
    // fills in only the address, so the family must be set by hand for is_public_address to know
    // which layout it was given.
    sockaddr_storage storage{};
    if (std::string_view(text).find(':') == std::string_view::npos) {
      auto* a = reinterpret_cast<sockaddr_in*>(&storage);
      a->sin_family = AF_INET;
      ASSERT_EQ(inet_pton(AF_INET, text, &a->sin_addr), 1) << text;
    } else {
      auto* a = reinterpret_cast<sockaddr_in6*>(&storage);
      a->sin6_family = AF_INET6;
      ASSERT_EQ(inet_pton(AF_INET6, text, &a->sin6_addr), 1) << text;
    }
    EXPECT_EQ(is_public_address(reinterpret_cast<sockaddr*>(&storage)), expected) << text;
  }
}

TEST(HttpClient, SendsExactlyTheHeadersAndBodyGiven) {
  test::ScriptedServer server;
  server.push(test::reply(201, R"({"ok":true})", "application/json; charset=utf-8"));
  HttpRequest r = get(server.base_url() + "/api/x?y=1");
  r.method = "POST";
  // The header with an empty value must still go out, not be dropped as if it were unset.
  r.headers = {{"X-Token", "t"}, {"X-Empty", ""}};
  r.body = "raw text";
  auto answer = http_send(r);
  ASSERT_TRUE(answer) << answer.error().to_string();
  EXPECT_EQ(answer->status, 201);
  EXPECT_TRUE(answer->success());
  EXPECT_EQ(answer->body, R"({"ok":true})");
  EXPECT_EQ(answer->content_type, "application/json; charset=utf-8");
  auto seen = server.requests().at(0);
  EXPECT_EQ(seen.method, "POST");
  EXPECT_EQ(seen.target, "/api/x?y=1");
  EXPECT_EQ(seen.body, "raw text");
  EXPECT_EQ(seen.headers["x-token"], "t");
  // count is used where presence is the question, because operator[] would insert the name it
  // looks up. The server records header names in lower case.
  EXPECT_EQ(seen.headers.count("x-empty"), 1u);
  EXPECT_EQ(seen.headers.count("content-type"), 0u);  // nothing added for the body
  EXPECT_EQ(seen.headers.count("expect"), 0u);
}

TEST(HttpClient, FailuresByKind) {
  test::ScriptedServer server;
  const std::string url = server.base_url() + "/p";

  // A failure after the head does not fail the call: the answer is still returned, and the error
  // sits in body_error. Callers have to check both.
  server.push(test::broken_body(200));
  auto broken = http_send(get(url));
  ASSERT_TRUE(broken);  // the head arrived
  ASSERT_TRUE(broken->body_error);
  EXPECT_EQ(broken->body_error->kind, HttpError::Kind::Body);

  server.push(test::reply(200, std::string(2000, 'x')));
  HttpRequest capped = get(url);
  // 2000 bytes against a cap of 1000. The text gives this cap in bytes, while the cap of 1 << 20
  // below reads as 1 MiB.
  capped.max_body_bytes = 1000;
  auto large = http_send(capped);
  ASSERT_TRUE(large);
  ASSERT_TRUE(large->body_error);
  EXPECT_EQ(large->body_error->cause, "the answer is larger than 1000 bytes");
  // One byte over the cap, 1048577 against 1048576, is enough to be refused.
  server.push(test::reply(200, std::string((1 << 20) + 1, 'x')));
  capped.max_body_bytes = 1 << 20;
  EXPECT_EQ(http_send(capped)->body_error->cause, "the answer is larger than 1 MiB");

  // No head ever arrives, so this time the call itself fails, with the request's own limit in the
  // text.
  server.push(test::silence());
  HttpRequest hurried = get(url);
  hurried.timeout = 300ms;
  auto silent = http_send(hurried);
  ASSERT_FALSE(silent);
  EXPECT_EQ(silent.error().kind, HttpError::Kind::Request);
  EXPECT_EQ(silent.error().to_string(), "error sending request for url (" + url + "): no answer within 300 ms");

  // No reply is queued from here on, because these requests must be refused before anything is
  // sent. A line break in a value would otherwise start a second header line, "Injected: 1".
  HttpRequest bad_header = get(url);
  bad_header.headers = {{"Bad Name", "v"}};
  EXPECT_EQ(http_send(bad_header).error().kind, HttpError::Kind::Builder);
  bad_header.headers = {{"X", "a\r\nInjected: 1"}};
  EXPECT_EQ(http_send(bad_header).error().kind, HttpError::Kind::Builder);

  // Without a scheme the text is not accepted as a URL; http is not assumed.
  EXPECT_EQ(http_send(get("example.com/path")).error().kind, HttpError::Kind::Builder);
  HttpRequest https_only = get(url);
  // The list replaces the permitted schemes, so the server's plain http URL is now refused.
  https_only.schemes = {"https"};
  EXPECT_EQ(http_send(https_only).error().kind, HttpError::Kind::Builder);
}

TEST(HttpClient, PublicOnlyNeverConnectsToLoopback) {
  test::ScriptedServer server;
  for (std::string host : {"127.0.0.1", "localhost", "[::1]", "127.0.0.2"}) {
    HttpRequest r = get("http://" + host + ":" + std::to_string(server.port()) + "/x");
    r.peers = PeerRule::PublicOnly;
    auto answer = http_send(r);
    ASSERT_FALSE(answer) << host;
    EXPECT_EQ(answer.error().kind, HttpError::Kind::Request);
    EXPECT_EQ(answer.error().cause, "the host's address is not a public address") << host;
  }
  EXPECT_TRUE(server.requests().empty());
}

TEST(HttpClient, RedirectsKeepCredentialsWithTheirOrigin) {
  test::ScriptedServer origin, other;
  auto redirect_to = [](int status, const std::string& location) {
    test::ScriptedReply r = test::reply(status, "");
    // raw is the whole reply as text. The first line break ends the status line, so the position
    // two characters later is where the headers begin.
    r.raw.insert(r.raw.find("\r\n") + 2, "Location: " + location + "\r\n");
    return r;
  };
  // Same origin: the headers go along. Another origin (another port): none of them.
  origin.push(redirect_to(307, origin.base_url() + "/second"));
  // The chain runs from /first to /second on the same server and then to the other server, so one
  // request exercises both rules.
  origin.push(redirect_to(302, other.base_url() + "/third"));
  other.push(test::reply(200, "[1]"));
  HttpRequest r = get(origin.base_url() + "/first");
  r.method = "POST";
  r.body = "b";
  r.headers = {{"Authorization", "Bearer secret"}, {"Content-Type", "text/plain"}};
  r.max_redirects = 5;
  auto answer = http_send(r);
  ASSERT_TRUE(answer) << answer.error().to_string();
  EXPECT_EQ(answer->body, "[1]");
  auto first = origin.requests();
  // Asserted, not just expected, because first[1] is read next.
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[1].target, "/second");
  EXPECT_EQ(first[1].method, "POST");  // 307 keeps method and body
  EXPECT_EQ(first[1].body, "b");
  EXPECT_EQ(first[1].headers["authorization"], "Bearer secret");
  auto moved = other.requests().at(0);
  EXPECT_EQ(moved.method, "GET");  // 302 after POST
  EXPECT_EQ(moved.body, "");
  EXPECT_EQ(moved.headers.count("authorization"), 0u);

  // Without redirects allowed, the redirect is the answer.
  origin.push(redirect_to(302, other.base_url() + "/x"));
  // get leaves max_redirects at its default, which follows none. The call still succeeds, and the
  // caller sees the 302 itself.
  auto plain = http_send(get(origin.base_url() + "/y"));
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->status, 302);

  // A redirect to a scheme the request may not use is not followed.
  origin.push(redirect_to(302, "ftp://example.com/x"));
  HttpRequest limited = get(origin.base_url() + "/z");
  limited.max_redirects = 5;
  // The kind is Redirect, not Builder: the first URL was acceptable and only the place it led to
  // was not.
  EXPECT_EQ(http_send(limited).error().kind, HttpError::Kind::Redirect);
}

TEST(HttpClient, BodyTextFollowsTheCharset) {
  HttpResponse r;
  // E9 is é in ISO-8859-1 and becomes C3 A9 in UTF-8. Read as UTF-8 it is an incomplete sequence,
  // so it turns into the replacement character EF BF BD. That is the result both without a charset
  // and with an unknown one.
  r.body = "caf\xE9";
  r.content_type = "text/plain; charset=ISO-8859-1";
  EXPECT_EQ(r.body_text(), "caf\xC3\xA9");
  r.content_type = "text/plain";
  EXPECT_EQ(r.body_text(), "caf\xEF\xBF\xBD");
  r.content_type = "text/plain; charset=klingon";
  EXPECT_EQ(r.body_text(), "caf\xEF\xBF\xBD");
}

}  // namespace
}  // namespace vt::platform
