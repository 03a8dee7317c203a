// The data-transfer job kinds of the backend, one registration per file:
//
//   import (netcdf), import (csv)      import_jobs.cpp
//   export (netcdf), export (csv)      export_jobs.cpp
//   import (excel), export (excel)     excel_jobs.cpp
//   time_axis_modification             time_axis_job.cpp
//
// Each job's last message says what it did: what was imported and what was
// skipped (and why), what was written where.
#pragma once

#include "backend/jobs/job_kinds.h"

namespace vt::backend {

void register_import_jobs(JobKinds& kinds);
void register_export_jobs(JobKinds& kinds);
void register_excel_jobs(JobKinds& kinds);
void register_time_axis_job(JobKinds& kinds);

}  // namespace vt::backend
