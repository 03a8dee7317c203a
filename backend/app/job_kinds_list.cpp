// Every job kind of the backend. A new kind adds its registration here.
#include "backend/app/job_kinds_list.h"

#include "backend/solve/solve_job.h"

namespace vt::backend {

void register_all_job_kinds(JobKinds& kinds) {
  register_solve_job(kinds);
}

}  // namespace vt::backend
