/*
 * Sends requests to the backend and reads its answers. The senders copy the base URL and token
 * from the shared state under its mutex and release it before the request goes out, so a slow
 * backend never blocks others who need that state. One sender goes ahead whatever the status says,
 * one refuses when the backend is not marked running, and the health check takes the mutex a
 * second time to write its finding back. The two readers at the end look at the body error before
 * they touch the body.
 */
#include "backend_service/backend_http.h"

#include <chrono>

#include "foundation/json/json.h"
#include "foundation/json/text_reader.h"
#include "foundation/json/writer.h"

namespace vt::backend_service {

namespace {

// An empty token adds no header, and a null json_body sends neither a body nor a content type.
Result<platform::HttpResponse, platform::HttpError> send(std::string_view method, std::string url, std::string token,
                                                         const json::Json* json_body, std::chrono::milliseconds timeout) {
  platform::HttpRequest request;
  request.method = std::string(method);
  request.url = std::move(url);
  if (!token.empty()) request.headers.emplace_back(std::string(kTokenHeader), std::move(token));
  request.connect_timeout = kConnectTimeout;
  request.timeout = timeout;
  request.max_body_bytes = kMaxAnswerBytes;
  request.schemes = {"http"};
  if (json_body != nullptr) {
    request.headers.emplace_back("Content-Type", "application/json");
    request.body = json::to_json(*json_body);
  }
  return platform::http_send(request);
}

}  // namespace

Result<platform::HttpResponse, platform::HttpError> send_to_backend(const BackendService& service,
                                                                    std::string_view method, std::string_view path,
                                                                    const json::Json* json_body,
                                                                    std::chrono::milliseconds timeout) {
  std::string url, token;
  {
    // A start writes the base URL and the token under one lock; reading both under one lock keeps
    // them from the same start.
    std::lock_guard lock(service.shared()->mutex);
    url = service.shared()->status.base_url + std::string(path);
    token = service.shared()->token;
  }
  return send(method, std::move(url), std::move(token), json_body, timeout);
}

std::vector<std::pair<std::string, std::string>> token_headers(const BackendService& service) {
  std::lock_guard lock(service.shared()->mutex);
  if (service.shared()->token.empty()) return {};
  return {{std::string(kTokenHeader), service.shared()->token}};
}

Result<bool> backend_service_health_check(BackendService& service) {
  std::string url, token;
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(service.shared()->mutex);
    url = service.shared()->status.base_url + "/health";
    token = service.shared()->token;
    // Remembered so that, after the unlocked request, the result can be matched to the start it
    // was meant for.
    generation = service.shared()->generation;
  }
  auto answer = send("GET", std::move(url), std::move(token), nullptr, kHealthCheckTimeout);
  const bool healthy = answer && answer->success();
  {
    std::lock_guard lock(service.shared()->mutex);
    BackendStatus& status = service.shared()->status;
    // Any answer counts as a check made: a 500 sets the time, clears is_running and makes the
    // function return false. Without an answer the old time stays.
    if (answer) {
      const auto now = std::chrono::duration_cast<std::chrono::seconds>(
          std::chrono::system_clock::now().time_since_epoch());
      status.last_health_check = static_cast<std::uint64_t>(now.count());
    }
    // What an earlier backend answered says nothing of the one a start has
    // launched since.
    if (!healthy && service.shared()->generation == generation) status.is_running = false;
  }
  if (!answer) return fail("Health check failed: " + answer.error().to_string());
  return healthy;
}

Result<platform::HttpResponse> backend_service_request(BackendService& service, std::string_view method,
                                                       std::string_view path, const json::Json* body,
                                                       std::chrono::milliseconds timeout) {
  std::string url, token;
  {
    std::lock_guard lock(service.shared()->mutex);
    // Checked before the method, so a stopped backend is what gets reported even when the method
    // is unsupported too.
    if (!service.shared()->status.is_running) return fail("Backend service is not running");
    url = service.shared()->status.base_url + std::string(path);
    token = service.shared()->token;
  }
  // The comparison is exact, so "get" is refused.
  if (method != "GET" && method != "POST" && method != "PUT" && method != "DELETE")
    return fail("Unsupported HTTP method: " + std::string(method));
  auto answer = send(method, std::move(url), std::move(token), body, timeout);
  if (!answer) return fail("Failed to send request to backend: " + answer.error().to_string());
  return std::move(*answer);
}

Result<json::Json, platform::HttpError> json_body(const platform::HttpResponse& response) {
  if (response.body_error) return fail(*response.body_error);
  auto parsed = json::parse_json(response.body);
  // A parse failure becomes a Decode error of the HTTP client's type, so callers handle one error
  // type for both cases.
  if (!parsed)
    return fail(platform::HttpError{platform::HttpError::Kind::Decode, "", parsed.error().to_string()});
  return std::move(*parsed);
}

std::string failure_text(const platform::HttpResponse& response, std::optional<std::string_view> unreadable) {
  // The status is not looked at here; the caller decides that the answer is a failure.
  if (!response.body_error) return response.body_text();
  return unreadable ? std::string(*unreadable) : response.body_error->to_string();
}

}  // namespace vt::backend_service
