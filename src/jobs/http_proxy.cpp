/*
 * Sends an HTTP request for the page and returns the JSON value of the answer, once it is settled
 * whether and how the URL may be reached. http_request checks the method and sets the limits, then
 * choose_route fills in schemes, peer rule and redirect count or refuses, and only after that is
 * anything sent. The two public checks work on the URL's text and belong together: one finds the
 * service address in front, the other finds path steps that would leave it.
 */
#include "jobs/http_proxy.h"

#include <arpa/inet.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "backend_service/backend_http.h"
#include "foundation/command/dispatcher.h"
#include "foundation/json/json.h"
#include "platform/http_client.h"

namespace vt::jobs {

namespace {

// Upper case as Unicode has it, as far as it can lead to a method name: ASCII
// letters, and the long s (U+017F), whose upper case is S.
std::string method_upper(std::string_view method) {
  std::string out;
  for (std::size_t i = 0; i < method.size(); ++i) {
    if (method.substr(i).starts_with("\xC5\xBF")) {
      out += 'S';
      ++i;
      continue;
    }
    out += static_cast<char>(std::toupper(static_cast<unsigned char>(method[i])));
  }
  return out;
}

bool is_loopback_host(std::string_view host) {
  if (host == "localhost") return true;
  // inet_pton needs a terminated string, which a string_view does not promise.
  const std::string text(host);
  in_addr v4{};
  if (inet_pton(AF_INET, text.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  return inet_pton(AF_INET6, text.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

// The outside data services' addresses as the user set them.
std::vector<std::string> service_addresses(const AppHandle& app) {
  std::vector<std::string> out;
  const auto* settings = app.try_state<OutsideServiceSettings>();
  if (settings == nullptr || !settings->read) return out;
  for (const char* key : kOutsideServiceAddressSettings)
    if (auto value = settings->read(key); value && !value->empty()) out.push_back(*value);
  return out;
}

constexpr std::string_view kDotSegmentRefusal =
    "the path holds a \".\" or \"..\" segment (plain or percent-encoded), which could lead out of the outside "
    "data service's address";

// How the URL may be reached: the backend's own address as it stands, an
// outside data service's address on this machine, any other only over https
// to public addresses. Refused otherwise.
Result<void, platform::HttpError> choose_route(const AppHandle& app, const std::string& url,
                                               const backend_service::BackendService& service,
                                               platform::HttpRequest& request) {
  const BackendStatus backend = service.status_copy();
  auto parts = platform::parse_url(url);
  if (!parts) return fail(parts.error());
  if (parts->scheme == "http" && parts->host == "127.0.0.1" && parts->port == backend.port) {
    request.schemes = {"http"};
    request.peers = platform::PeerRule::Any;
    request.max_redirects = 0;
    // The backend's token is added on this route alone, and with no redirect followed it goes to
    // no further address.
    for (auto& header : backend_service::token_headers(service)) request.headers.push_back(std::move(header));
    return {};
  }
  for (const auto& base : service_addresses(app)) {
    if (!under_service_address(url, base)) continue;
    if (has_dot_segment(url))
      return fail(platform::HttpError{platform::HttpError::Kind::Builder, url, std::string(kDotSegmentRefusal)});
    request.schemes = {parts->scheme};
    // The service is on this machine, so its loopback address would fail the PublicOnly rule.
    request.peers = platform::PeerRule::Any;
    request.max_redirects = 0;
    return {};
  }
  if (parts->scheme != "https")
    return fail(platform::HttpError{
        platform::HttpError::Kind::Builder, url,
        "only https addresses of public hosts, the analysis backend and the outside data services can be reached"});
  request.schemes = {"https"};
  request.peers = platform::PeerRule::PublicOnly;
  request.max_redirects = kProxyMaxRedirects;
  return {};
}

Result<json::Json> http_request(const AppHandle& app, backend_service::BackendService& service, std::string method,
                                std::string url, std::map<std::string, std::string> headers,
                                std::optional<std::string> body) {
  const std::string upper = method_upper(method);
  if (upper != "GET" && upper != "POST" && upper != "PUT" && upper != "DELETE")
    return fail("Unsupported HTTP method: " + method);

  platform::HttpRequest request;
  request.method = upper;
  request.url = url;
  // This replaces the whole header list, so it has to come before choose_route, which appends the
  // token headers; the other way round they would be lost.
  request.headers.assign(headers.begin(), headers.end());
  request.body = std::move(body);
  request.connect_timeout = backend_service::kConnectTimeout;
  request.timeout = kProxyTimeout;
  request.max_body_bytes = kProxyMaxAnswerBytes;
  if (auto routed = choose_route(app, url, service, request); !routed)
    return fail("Failed to send HTTP request: " + routed.error().to_string());

  auto answer = platform::http_send(request);
  if (!answer) return fail("Failed to send HTTP request: " + answer.error().to_string());
  if (!answer->success())
    return fail("HTTP " + platform::status_with_reason(answer->status) + " - " +
                backend_service::failure_text(*answer, "Unknown error"));
  auto value = backend_service::json_body(*answer);
  if (!value) return fail("Failed to parse JSON response: " + value.error().to_string());
  return std::move(*value);
}

}  // namespace

bool has_dot_segment(std::string_view url) {
  std::string_view path = url;
  if (const auto scheme_end = path.find("://"); scheme_end != std::string_view::npos) {
    path.remove_prefix(scheme_end + 3);
    const auto slash = path.find('/');
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash);
  }
  // Dots in a query or fragment do not count: "/a?x=/../b" is checked as "/a".
  path = path.substr(0, path.find_first_of("?#"));
  // A segment ends at "/" or at an encoded one, which a server may decode
  // before it resolves the path; "%2e" is a dot to any server.
  std::string segment;
  auto is_dots = [&] { return segment == "." || segment == ".."; };
  for (std::size_t i = 0; i < path.size(); ++i) {
    const std::string_view rest = path.substr(i);
    const bool encoded = rest.size() >= 3 && rest[0] == '%';
    const char decoded = encoded ? static_cast<char>(std::tolower(static_cast<unsigned char>(rest[2]))) : 0;
    // An encoded slash closes the segment just as a plain one does. In "/a/%2E%2e%2fb" the two
    // encoded dots build "..", and the "%2f" after them makes the answer true.
    if (rest[0] == '/' || (encoded && rest[1] == '2' && decoded == 'f')) {
      if (is_dots()) return true;
      segment.clear();
      // Skips the two hex digits; the loop's own step passes the "%".
      if (rest[0] != '/') i += 2;
    } else if (encoded && rest[1] == '2' && decoded == 'e') {
      segment += '.';
      i += 2;
    } else {
      segment += rest[0];
    }
  }
  // The last segment has no slash after it, as in "/a/..", so it is checked here.
  return is_dots();
}

bool under_service_address(std::string_view url, std::string_view base) {
  while (base.ends_with('/')) base.remove_suffix(1);
  // An empty base would be a prefix of every URL.
  if (base.empty() || !url.starts_with(base)) return false;
  const std::string_view rest = url.substr(base.size());
  if (!rest.empty() && rest.front() != '/' && rest.front() != '?' && rest.front() != '#') return false;
  auto parts = platform::parse_url(base);
  return parts && (parts->scheme == "http" || parts->scheme == "https") && is_loopback_host(parts->host);
}

void register_http_proxy_commands(CommandTable& table) {
  table.task("http_request", {"appHandle", "service", "method", "url", "headers", "body"}, &http_request);
}

}  // namespace vt::jobs
