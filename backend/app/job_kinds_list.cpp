// Every job kind of the backend. A new kind adds its registration here.
#include "backend/app/job_kinds_list.h"

namespace vt::backend {

void register_all_job_kinds(JobKinds& kinds) {
  (void)kinds;
}

}  // namespace vt::backend
