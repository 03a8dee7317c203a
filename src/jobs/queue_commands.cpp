#include "jobs/queue_commands.h"

#include <optional>

#include "backend_service/backend_http.h"
#include "foundation/command/dispatcher.h"
#include "foundation/json/json.h"
#include "foundation/json/text_reader.h"
#include "platform/http_client.h"

namespace vt::jobs {

namespace {

// How one queue command words its failures. An empty prefix passes the HTTP
// client's error text on alone.
struct FailureTexts {
  std::string_view cannot_send;
  std::string_view unusable_body;
  std::string_view failure_status;
  // In place of a failure answer's body that cannot be read; none: the
  // client's error text of the failed read.
  std::optional<std::string_view> unreadable;
};

template <class Answer>
Result<json::Relayed<Answer>> queue_call(const AppHandle& app, std::string_view method, const std::string& path,
                                         const FailureTexts& texts) {
  auto& service = app.state<backend_service::BackendService>();
  auto answer = backend_service::send_to_backend(service, method, path, nullptr);
  if (!answer) return fail(std::string(texts.cannot_send) + answer.error().to_string());
  if (!answer->success())
    return fail(std::string(texts.failure_status) + backend_service::failure_text(*answer, texts.unreadable));
  auto value = backend_service::json_body(*answer);
  if (!value) return fail(std::string(texts.unusable_body) + value.error().to_string());
  return json::Relayed<Answer>{std::move(*value)};
}

// /api/jobs/ and the job id as one path segment: letters, digits and "-._~"
// as they are, every other byte percent-encoded. An id of dots alone ("."
// or "..") has its dots encoded too: written plainly, the HTTP client would
// take it for a step of the path and address another route.
std::string job_path(std::string_view job_id) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const bool dots_only = job_id == "." || job_id == "..";
  std::string path = "/api/jobs/";
  for (unsigned char c : job_id) {
    const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                            c == '_' || c == '.' || c == '~';
    if (unreserved && !(dots_only && c == '.')) {
      path += static_cast<char>(c);
      continue;
    }
    path += '%';
    path += kHex[c >> 4];
    path += kHex[c & 0xF];
  }
  return path;
}

}  // namespace

Result<json::Relayed<JobList>> queue_get_active_jobs(const AppHandle& app) {
  return queue_call<JobList>(app, "GET", "/api/jobs/active", {"", "", "Failed to get active jobs: ", std::nullopt});
}

Result<json::Relayed<JobRecord>> queue_get_job(const AppHandle& app, std::string job_id) {
  return queue_call<JobRecord>(app, "GET", job_path(job_id), {"", "", "Failed to get job: ", std::nullopt});
}

Result<json::Relayed<JobDeleted>> queue_delete_job(const AppHandle& app, std::string job_id) {
  return queue_call<JobDeleted>(app, "DELETE", job_path(job_id),
                    {"Failed to delete job: ", "Failed to parse delete response: ", "Failed to delete job: ",
                     "Unknown error"});
}

Result<json::Relayed<JobsCleared>> queue_clear_completed_jobs(const AppHandle& app) {
  return queue_call<JobsCleared>(app, "DELETE", "/api/jobs/completed",
                    {"Failed to clear completed jobs: ", "Failed to parse clear response: ",
                     "Failed to clear completed jobs: ", "Unknown error"});
}

Result<std::string> cancel_job(const AppHandle&, backend_service::BackendService& service, std::string job_id) {
  auto answer = TRY(backend_service::backend_service_request(service, "POST", job_path(job_id) + "/cancel", nullptr));
  if (!answer.success()) return fail("Failed to cancel job: " + backend_service::failure_text(answer, "Unknown error"));
  if (answer.body_error) return fail(answer.body_error->to_string());
  auto reply = json::read_record_from_text<CancelJobResponse>(answer.body);
  if (!reply)
    return fail(platform::HttpError{platform::HttpError::Kind::Decode, "", std::move(reply).error()}.to_string());
  return std::move(reply->message);
}

void register_queue_commands(CommandTable& table) {
  table.task("queue_get_active_jobs", {"appHandle"}, &queue_get_active_jobs);
  table.task("queue_get_job", {"appHandle", "jobId"}, &queue_get_job);
  table.task("queue_delete_job", {"appHandle", "jobId"}, &queue_delete_job);
  table.task("queue_clear_completed_jobs", {"appHandle"}, &queue_clear_completed_jobs);
  table.task("cancel_job", {"appHandle", "service", "jobId"}, &cancel_job);
}

}  // namespace vt::jobs
