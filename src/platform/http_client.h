// The outbound HTTP client: one request, one libcurl easy handle, nothing
// shared between calls. Every request has a connect time-out and a time-out
// for the whole exchange, and the answer's body is capped in size. Redirects
// are followed only when asked for, and a redirect to another origin carries
// none of the caller's headers (credentials stay with the host they were
// meant for). Nothing here logs a URL, a header or a body.
//
//   platform::HttpRequest request;
//   request.method = "POST";
//   request.url = base_url + "/api/jobs";
//   request.headers = {{"Content-Type", "application/json"}};
//   request.body = body_json;
//   auto answer = platform::http_send(request);   // HttpResponse or HttpError
//
// An answer of any status is a success here; callers decide what a status
// means. A failure is an HttpError whose text has the form
//   "error sending request for url (http://...): Failed to connect ..."
#pragma once

#include <sys/socket.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/result.h"

namespace vt::platform {

struct HttpError {
  enum class Kind {
    Builder,   // the request cannot be built: a bad URL or header
    Request,   // no answer: refused, broken, timed out, or a peer not allowed
    Redirect,  // a redirect that cannot or may not be followed
    Body,      // the answer's body cannot be read whole
    Decode,    // the body is not what the caller expected (JSON, say)
  };
  Kind kind = Kind::Request;
  std::string url;    // empty when the failure concerns no particular URL
  std::string cause;  // empty when there is nothing more to say

  // "{kind text}[ for url ({url})][: {cause}]", the kind text one of
  // "builder error", "error sending request", "error following redirect",
  // "request or response body error", "error decoding response body".
  std::string to_string() const;
  operator std::string() const { return to_string(); }
};

// Which addresses a request may connect to, checked on each address that a
// name resolves to, right before connecting (redirects included).
enum class PeerRule {
  Any,         // the caller built the URL itself (the analysis backend's own address)
  PublicOnly,  // no loopback, link-local, private or otherwise special address
};

struct HttpRequest {
  std::string method = "GET";  // sent as given
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> body;  // sent as given; no header added for it
  std::chrono::milliseconds connect_timeout{std::chrono::seconds(5)};
  std::chrono::milliseconds timeout{std::chrono::seconds(60)};  // the whole exchange
  std::size_t max_body_bytes = 64u << 20;
  PeerRule peers = PeerRule::Any;
  // Schemes the URL (and a redirect's target) may have.
  std::vector<std::string> schemes = {"http", "https"};
  // 0: a redirect is an answer like any other.
  int max_redirects = 0;
  // Called with the length of each piece of a success's body as it arrives
  // (a download's progress), on the calling thread.
  std::function<void(std::size_t)> on_body_piece;
};

struct HttpResponse {
  int status = 0;
  std::string content_type;  // the Content-Type header's value, or empty
  std::string body;          // the bytes received
  // Set when the head arrived but the body could not be read whole (it broke
  // off, grew past the cap, or the time ran out); `body` is then partial.
  std::optional<HttpError> body_error;

  bool success() const { return status >= 200 && status <= 299; }
  // The body as text, decoded by the charset the content type names (UTF-8
  // when it names none or one not known here), malformed bytes replaced.
  std::string body_text() const;
};

Result<HttpResponse, HttpError> http_send(const HttpRequest& request);

// "404 Not Found", "599 <unknown status code>": a status with its reason phrase.
std::string status_with_reason(int status);

// The parts of an absolute URL, as the HTTP client reads it.
struct UrlParts {
  std::string scheme;  // lower case
  std::string host;    // as written, without brackets for IPv6
  int port = 0;        // the scheme's default when none is written
};
Result<UrlParts, HttpError> parse_url(std::string_view url);

// Whether an address may be reached as a public host: not unspecified,
// loopback, link-local, private, shared, multicast, documentation, or an
// IPv4 address of those kinds inside an IPv6 one.
bool is_public_address(const sockaddr* address);

}  // namespace vt::platform
