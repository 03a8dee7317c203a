// One job of the analysis backend: its record (JobRecord, with JobStatus) is
// declared with the backend's other answers in foundation/records/job_records.h,
// which the application describes to the page.
#pragma once

#include "foundation/records/job_records.h"

namespace vt::backend {

// The current time as seconds since 1970.
double seconds_now();

}  // namespace vt::backend
