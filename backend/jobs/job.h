// One job of the analysis backend as its job list shows it: what it is
// (`job_id`, `type`, `name`), where it stands (`status`, `progress` from 0 to
// 100, `message`), when it was made, started and finished (seconds since
// 1970, with fractions; null until then), and for a failed job the `error`.
// The front end polls these records and reads exactly these fields.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/json/record.h"

namespace vt::backend {

// pending -> running -> completed | failed | cancelled; a pending job can
// also be cancelled before it starts.
enum class JobStatus { Pending, Running, Completed, Failed, Cancelled };

std::string_view status_name(JobStatus status);
// Pending or running.
bool is_active(JobStatus status);
void write_json(json::JsonWriter& w, JobStatus status);

struct JobRecord {
  std::string job_id;
  std::string type;
  std::string name;
  JobStatus status = JobStatus::Pending;
  int progress = 0;
  std::optional<std::string> message;
  double created_at = 0;
  std::optional<double> started_at;
  std::optional<double> completed_at;
  std::optional<std::string> error;
  // The network an import made or changed, once it has.
  std::optional<std::int64_t> network_id;
};
VT_RECORD(JobRecord, job_id, type, name, status, progress, message, created_at, started_at, completed_at, error,
          network_id)

// The current time as seconds since 1970.
double seconds_now();

}  // namespace vt::backend
