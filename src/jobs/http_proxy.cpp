#include "jobs/http_proxy.h"

#include <map>
#include <optional>
#include <string>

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

// How the URL may be reached: the backend's own address as it stands, any
// other only over https to public addresses. Refused otherwise.
Result<void, platform::HttpError> choose_route(const std::string& url,
                                               const backend_service::BackendService& service,
                                               platform::HttpRequest& request) {
  const BackendStatus backend = service.status_copy();
  auto parts = platform::parse_url(url);
  if (!parts) return fail(parts.error());
  if (parts->scheme == "http" && parts->host == "127.0.0.1" && parts->port == backend.port) {
    request.schemes = {"http"};
    request.peers = platform::PeerRule::Any;
    request.max_redirects = 0;
    for (auto& header : backend_service::token_headers(service)) request.headers.push_back(std::move(header));
    return {};
  }
  if (parts->scheme != "https")
    return fail(platform::HttpError{platform::HttpError::Kind::Builder, url,
                                    "only https addresses of public hosts and the analysis backend can be reached"});
  request.schemes = {"https"};
  request.peers = platform::PeerRule::PublicOnly;
  request.max_redirects = kProxyMaxRedirects;
  return {};
}

Result<json::Json> http_request(backend_service::BackendService& service, std::string method, std::string url,
                                std::optional<std::map<std::string, std::string>> headers,
                                std::optional<std::string> body) {
  const std::string upper = method_upper(method);
  if (upper != "GET" && upper != "POST" && upper != "PUT" && upper != "DELETE")
    return fail("Unsupported HTTP method: " + method);

  platform::HttpRequest request;
  request.method = upper;
  request.url = url;
  if (headers) request.headers.assign(headers->begin(), headers->end());
  request.body = std::move(body);
  request.connect_timeout = backend_service::kConnectTimeout;
  request.timeout = kProxyTimeout;
  request.max_body_bytes = kProxyMaxAnswerBytes;
  if (auto routed = choose_route(url, service, request); !routed)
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

void register_http_proxy_commands(CommandTable& table) {
  table.task("http_request", {"service", "method", "url", "headers", "body"}, &http_request);
}

}  // namespace vt::jobs
