#include "jobs/job_submission.h"

#include "backend_service/backend_http.h"
#include "foundation/command/dispatcher.h"
#include "foundation/json/json.h"

namespace vt::jobs {

namespace {

Result<json::Json> submit(const AppHandle& app, std::string_view path, std::string_view refusal,
                          std::string job_type, std::string name, JobMetadata metadata) {
  auto& service = app.state<backend_service::BackendService>();
  json::Json record = json::Json::object();
  record["job_type"] = std::move(job_type);
  record["metadata"] = json::Json(std::move(metadata));
  record["name"] = std::move(name);
  // Whether the backend runs is not asked: the job goes to the last address
  // the service holds, and whatever answers there decides.
  auto answer = backend_service::send_to_backend(service, "POST", path, &record);
  if (!answer) return fail(answer.error().to_string());
  if (!answer->success()) return fail(std::string(refusal) + backend_service::failure_text(*answer, std::nullopt));
  auto value = backend_service::json_body(*answer);
  if (!value) return fail(value.error().to_string());
  return std::move(*value);
}

}  // namespace

Result<json::Json> queue_create_job(const AppHandle& app, std::string job_type, std::string name,
                                    JobMetadata metadata) {
  return submit(app, "/api/jobs", "Failed to create job: ", std::move(job_type), std::move(name),
                std::move(metadata));
}

Result<json::Json> simple_start_job(const AppHandle& app, std::string job_type, std::string name,
                                    JobMetadata metadata) {
  return submit(app, "/api/simple/start", "Failed to start job: ", std::move(job_type), std::move(name),
                std::move(metadata));
}

void register_job_submission_commands(CommandTable& table) {
  table.task("queue_create_job", {"appHandle", "jobType", "name", "metadata"}, &queue_create_job);
  table.task("simple_start_job", {"appHandle", "jobType", "name", "metadata"}, &simple_start_job);
}

}  // namespace vt::jobs
