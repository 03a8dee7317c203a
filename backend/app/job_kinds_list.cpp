// Every job kind of the backend. A new kind adds its registration here.
#include "backend/app/job_kinds_list.h"

#include "backend/solve/solve_job.h"
#include "backend/transfer/transfer_jobs.h"

namespace vt::backend {

void register_all_job_kinds(JobKinds& kinds) {
  register_solve_job(kinds);
  register_import_jobs(kinds);
  register_export_jobs(kinds);
  register_excel_jobs(kinds);
  register_time_axis_job(kinds);
}

}  // namespace vt::backend
