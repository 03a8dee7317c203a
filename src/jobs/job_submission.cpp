/*
 * Posts a job to the analysis backend and relays its JSON answer. The page's two generic commands
 * and the templated overload for typed metadata all end in the same submit_job, where JobStart
 * alone picks the route and the wording of a refusal. Each submission makes one call to
 * send_to_backend, and nothing about the job is kept here.
 */
#include "jobs/job_submission.h"

#include "backend_service/backend_http.h"
#include "foundation/command/dispatcher.h"
#include "foundation/json/json.h"

namespace vt::jobs {

namespace {

// The page's arguments of queue_create_job and simple_start_job.
struct JobArguments {
  std::string job_type;
  std::string name;
  JobMetadata metadata;
};
VT_RECORD(JobArguments, job_type, name, metadata)

Result<SubmitAnswer> queue_job_command(const AppHandle& app, JobArguments a) {
  return queue_create_job(app, std::move(a.job_type), std::move(a.name), std::move(a.metadata));
}

Result<SubmitAnswer> start_job_command(const AppHandle& app, JobArguments a) {
  return simple_start_job(app, std::move(a.job_type), std::move(a.name), std::move(a.metadata));
}

}  // namespace

Result<SubmitAnswer> submit_job(const AppHandle& app, JobStart start, JobSubmission submission) {
  const bool queued = start == JobStart::Queued;
  auto& service = app.state<backend_service::BackendService>();
  // Passed by pointer below, so it has to outlive the call.
  const json::Json body = job_body(submission);
  // Whether the backend runs is not asked: the job goes to the last address
  // the service holds, and whatever answers there decides.
  auto answer = backend_service::send_to_backend(service, "POST", queued ? "/api/jobs" : "/api/simple/start", &body);
  if (!answer) return fail(answer.error().to_string());
  // No substitute text is given: if the failure body cannot be read, the message carries the
  // client's error text for that read.
  if (!answer->success())
    return fail((queued ? "Failed to create job: " : "Failed to start job: ") +
                backend_service::failure_text(*answer, std::nullopt));
  auto value = backend_service::json_body(*answer);
  if (!value) return fail(value.error().to_string());
  return SubmitAnswer{std::move(*value)};
}

Result<SubmitAnswer> queue_create_job(const AppHandle& app, std::string job_type, std::string name,
                                      JobMetadata metadata) {
  // The braces follow JobSubmission's member order, with the name last, not the order of the
  // parameters. Type and name are both strings, so swapping them would still compile.
  return submit_job(app, JobStart::Queued, {std::move(job_type), json::Json(std::move(metadata)), std::move(name)});
}

Result<SubmitAnswer> simple_start_job(const AppHandle& app, std::string job_type, std::string name,
                                      JobMetadata metadata) {
  return submit_job(app, JobStart::AtOnce, {std::move(job_type), json::Json(std::move(metadata)), std::move(name)});
}

void register_job_submission_commands(CommandTable& table) {
  table.task("queue_create_job", {"appHandle", kRecordFields}, &queue_job_command);
  table.task("simple_start_job", {"appHandle", kRecordFields}, &start_job_command);
}

}  // namespace vt::jobs
