// Speaking to the analysis backend over HTTP: the one way every backend
// command sends its requests, the health check, the request operation that
// first checks that the backend runs, and the readings of its answers that
// the commands share.
//
// Every request has a time-out. The backend answers a job's submission, a
// look at its queue, a direct solve or import request at once (the work
// itself runs as a job), so those wait kReplyTimeout; an Excel transfer is
// done before the backend answers, so it waits kExcelTransferTimeout.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "backend_service/backend_service.h"
#include "foundation/json/json_fwd.h"
#include "foundation/result.h"
#include "platform/http_client.h"

namespace vt::backend_service {

inline constexpr std::chrono::seconds kConnectTimeout{5};
inline constexpr std::chrono::seconds kHealthCheckTimeout{5};
inline constexpr std::chrono::minutes kReplyTimeout{2};
inline constexpr std::chrono::minutes kExcelTransferTimeout{30};
// Job lists and answers are small; this only bounds a misbehaving peer.
inline constexpr std::size_t kMaxAnswerBytes = 64u << 20;

// One request to the base URL the service holds followed by `path`, running
// or not, with the backend's token, and with `json_body` written compactly
// (object members in byte order of their names) and sent as
// "application/json" when given. Any status is an answer.
Result<platform::HttpResponse, platform::HttpError> send_to_backend(const BackendService& service,
                                                                    std::string_view method, std::string_view path,
                                                                    const json::Json* json_body,
                                                                    std::chrono::milliseconds timeout = kReplyTimeout);

// The header that carries the backend's token, when a start has made one.
std::vector<std::pair<std::string, std::string>> token_headers(const BackendService& service);

// GET {base URL}/health within 5 seconds: true for a 2xx answer, false for
// any other; "Health check failed: {}" when no answer came. An answer sets
// `last_health_check`; anything but a 2xx answer clears `is_running` (the
// backend answers /health at once, whatever its jobs do), so that requests
// are refused and the next start replaces the backend.
Result<bool> backend_service_health_check(BackendService& service);

// A request to the running backend: "Backend service is not running" when it
// is not, "Unsupported HTTP method: {}" for a method other than GET, POST,
// PUT or DELETE (letter case as written), "Failed to send request to
// backend: {}" when no answer came. Any status is an answer.
Result<platform::HttpResponse> backend_service_request(BackendService& service, std::string_view method,
                                                       std::string_view path, const json::Json* body,
                                                       std::chrono::milliseconds timeout = kReplyTimeout);

// The body of a 2xx answer as JSON, whatever its content type: the client's
// error for a body that could not be read, or "error decoding response
// body: {}" for one that is not JSON (an empty body included).
Result<json::Json, platform::HttpError> json_body(const platform::HttpResponse& response);

// The body of a failure answer as text; `unreadable` in its place when the
// body could not be read, or the client's error text when that is none.
std::string failure_text(const platform::HttpResponse& response, std::optional<std::string_view> unreadable);

}  // namespace vt::backend_service
