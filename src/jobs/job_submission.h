// Handing a job to the analysis backend: `queue_create_job` puts it on the
// backend's job queue (POST /api/jobs), `simple_start_job` has it started at
// once (POST /api/simple/start). The body is the job submission record
// (foundation/records/job_records.h), members in byte order of their names at
// every level, absent optional metadata left out; the backend's answer comes
// back as the JSON value it holds. The job commands of the other files build
// the kind, name and metadata record and submit through `submit_job`.
#pragma once

#include <map>
#include <string>

#include "foundation/app_handle.h"
#include "foundation/command/command_table_fwd.h"
#include "foundation/json/json_fwd.h"
#include "foundation/records/job_records.h"
#include "foundation/result.h"

namespace vt::jobs {

// Member name to JSON value; held sorted, and so written.
using JobMetadata = std::map<std::string, json::Json>;

// The backend's answer as it came (our backend's is a JobSubmitted), or: the
// HTTP client's error text when no answer came or a 2xx body is not JSON,
// "Failed to create job: {}" with the body of any other status.
using SubmitAnswer = json::Relayed<JobSubmitted>;
Result<SubmitAnswer> queue_create_job(const AppHandle& app, std::string job_type, std::string name,
                                      JobMetadata metadata);
// The same with "Failed to start job: {}".
Result<SubmitAnswer> simple_start_job(const AppHandle& app, std::string job_type, std::string name,
                                      JobMetadata metadata);

enum class JobStart { Queued, AtOnce };

// Submits a job whose metadata is a record of job_records.h, as
// queue_create_job or simple_start_job do.
Result<SubmitAnswer> submit_job(const AppHandle& app, JobStart start, JobSubmission submission);

template <class Metadata>
Result<SubmitAnswer> submit_job(const AppHandle& app, JobStart start, std::string job_type, std::string name,
                                const Metadata& metadata) {
  return submit_job(app, start, JobSubmission{std::move(job_type), job_body(metadata), std::move(name)});
}

void register_job_submission_commands(CommandTable& table);

}  // namespace vt::jobs
