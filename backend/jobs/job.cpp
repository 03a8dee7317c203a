// Job statuses and their names.
#include "backend/jobs/job.h"

#include <chrono>

namespace vt::backend {

std::string_view status_name(JobStatus status) {
  switch (status) {
    case JobStatus::Pending: return "pending";
    case JobStatus::Running: return "running";
    case JobStatus::Completed: return "completed";
    case JobStatus::Failed: return "failed";
    case JobStatus::Cancelled: return "cancelled";
  }
  return "failed";
}

bool is_active(JobStatus status) { return status == JobStatus::Pending || status == JobStatus::Running; }

void write_json(json::JsonWriter& w, JobStatus status) { w.string(status_name(status)); }

double seconds_now() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

}  // namespace vt::backend
