// Reading and managing the analysis backend's job queue: the active jobs,
// one job, deleting one, clearing the completed ones, cancelling one. Each
// sends one request and passes the backend's JSON answer on as it came
// (members in byte order of their names), described as the record our
// backend answers with (job_records.h); the job records live in the backend.
#pragma once

#include <string>

#include "backend_service/backend_service.h"
#include "foundation/app_handle.h"
#include "foundation/command/command_table_fwd.h"
#include "foundation/json/relayed.h"
#include "foundation/records/job_records.h"
#include "foundation/result.h"

namespace vt::jobs {

Result<json::Relayed<JobList>> queue_get_active_jobs(const AppHandle& app);
Result<json::Relayed<JobRecord>> queue_get_job(const AppHandle& app, std::string job_id);
Result<json::Relayed<JobDeleted>> queue_delete_job(const AppHandle& app, std::string job_id);
Result<json::Relayed<JobsCleared>> queue_clear_completed_jobs(const AppHandle& app);
// The `message` of the backend's answer; refused with "Backend service is not
// running" (nothing sent) while the backend is not running.
Result<std::string> cancel_job(const AppHandle& app, backend_service::BackendService& service, std::string job_id);

void register_queue_commands(CommandTable& table);

}  // namespace vt::jobs
